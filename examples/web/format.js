// Formatting helpers for the prices and dates the shop shows.

const CENTS_PER_UNIT = 100;

export function formatPrice(cents, currency) {
  const units = cents / CENTS_PER_UNIT;
  return `${currency} ${units.toFixed(2)}`;
}

export function formatDate(date) {
  return date.toISOString().slice(0, 10);
}
