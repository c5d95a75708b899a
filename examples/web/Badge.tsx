// A badge that shows how many items are in the cart.

interface BadgeProps {
  count: number;
  label: string;
}

export function Badge({ count, label }: BadgeProps): JSX.Element {
  const text = count === 0 ? "empty" : `${count}`;
  return (
    <span className="badge" aria-label={label}>
      {text}
    </span>
  );
}
