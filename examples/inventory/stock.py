"""Stock levels for a small warehouse."""

from dataclasses import dataclass

REORDER_LEVEL = 5


@dataclass
class Item:
    sku: str
    name: str
    quantity: int


def needs_reorder(item: Item) -> bool:
    return item.quantity < REORDER_LEVEL


def restock(item: Item, amount: int) -> Item:
    if amount < 0:
        raise ValueError("amount must not be negative")
    return Item(item.sku, item.name, item.quantity + amount)


def low_stock(items: list[Item]) -> list[Item]:
    return [item for item in items if needs_reorder(item)]
