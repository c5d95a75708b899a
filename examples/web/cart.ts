// Shopping cart totals.

export interface Line {
  sku: string;
  price: number;
  quantity: number;
}

const TAX_RATE = 0.2;

export function subtotal(lines: Line[]): number {
  return lines.reduce((sum, line) => sum + line.price * line.quantity, 0);
}

export function total(lines, discount) {
  const net = subtotal(lines) - discount;
  return net * (1 + TAX_RATE);
}

export class Cart {
  private lines: Line[] = [];

  add(line: Line): void {
    this.lines.push(line);
  }

  count() {
    return this.lines.length;
  }
}
