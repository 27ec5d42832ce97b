"""A base for objects that refuse attribute names they do not define with a message that suggests
the name meant (`drv.timout = 5000`): the Driver's. The instrument's parts refuse through __slots__
alone, which costs nothing on the path of every call."""
from __future__ import annotations

import difflib
from typing import TYPE_CHECKING, Iterable


def unknown_attribute(obj: object, name: str, known: Iterable[str]) -> AttributeError:
    """The AttributeError for a name obj does not have, with the closest public names as hints."""
    close = difflib.get_close_matches(name, [k for k in known if not k.startswith("_")], n=3)
    hint = f" (did you mean {' or '.join(repr(c) for c in close)}?)" if close else ""
    return AttributeError(f"{type(obj).__name__} has no attribute {name!r}{hint}")


class Strict:
    """No instance dictionary (subclasses list their fields in __slots__), and a setter that names
    the class and suggests the attribute meant when the name is unknown."""

    __slots__ = ()

    # Hidden from type checkers: a class with __setattr__ would let them accept any name, which is
    # the very typo they should report.
    if not TYPE_CHECKING:
        def __setattr__(self, name, value):
            try:
                object.__setattr__(self, name, value)
            except AttributeError:
                if hasattr(type(self), name):
                    raise  # a read-only property's own message
                raise unknown_attribute(self, name, dir(type(self))) from None
