"""The names of the library's activation, optimizer and loss codes, read from the library's
name functions: an activation, update rule or loss added to the library is usable here by its
name without a change to the package.

A layer without an activation is ``"none"``, code -1: the library has no name for it (it takes
any code its table lacks as no activation).
"""

import numbers
import threading
import weakref

from ._library import OscnetError

__all__ = ["NO_ACTIVATION", "NO_ACTIVATION_CODE", "Table", "Names", "of"]

NO_ACTIVATION = "none"
NO_ACTIVATION_CODE = -1

# Far beyond any table the library will have; a name function that never says NULL is broken
# and must not hang the package.
_MOST_CODES = 1024


class Table:
    """The names and codes of one kind (activations, optimizers or losses), in code order."""

    def __init__(self, codes):
        self.codes = dict(codes)  # name -> code
        self.names = {code: name for name, code in self.codes.items()}  # code -> name

    def listed(self):
        """The names, for messages: 'a', 'b', 'c'."""
        return ", ".join(repr(name) for name in self.codes)

    def code(self, value, what):
        """The code of ``value``, a name or an int code. Raises ValueError for a name or code
        the library does not have, TypeError for anything else (bool included)."""
        if isinstance(value, str):
            if value not in self.codes:
                raise ValueError(f"{what} {value!r} is not one of {self.listed()}")
            return self.codes[value]
        if isinstance(value, bool) or not isinstance(value, numbers.Integral):
            raise TypeError(f"{what} must be a name or an int code, not {type(value).__name__}")
        if int(value) not in self.names:
            codes = ", ".join(f"{code} ({name})" for name, code in self.codes.items())
            raise ValueError(f"{what} code {value} is not one of {codes}")
        return int(value)


def _read(function, kind):
    """name -> code for every code the name function knows, from 0 up to its first NULL."""
    codes = {}
    for code in range(_MOST_CODES):
        name = function(code)
        if name is None:
            return codes
        codes[name.decode("utf-8", "replace")] = code
    raise OscnetError(
        f"the library names more than {_MOST_CODES} {kind}: its name function is broken"
    )


class Names:
    """Every name the library gives: ``activations`` (with "none"), ``optimizers``, ``losses``."""

    def __init__(self, library):
        activations = _read(library.oscnet_activation_name, "activations")
        activations[NO_ACTIVATION] = NO_ACTIVATION_CODE
        self.activations = Table(activations)
        self.optimizers = Table(_read(library.oscnet_optimizer_name, "optimizers"))
        self.losses = Table(_read(library.oscnet_loss_name, "losses"))


_lock = threading.Lock()
_cache = weakref.WeakKeyDictionary()


def of(library):
    """The names of ``library`` (a loaded library), read once and kept while it lives."""
    with _lock:
        names = _cache.get(library)
        if names is None:
            names = _cache[library] = Names(library)
        return names
