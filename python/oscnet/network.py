"""The Network class: a fully connected network of the oscnet library, driven through ctypes.

Every Network object owns a network of its own in the library (a handle): any number may be
alive at once, and none disturbs another. Each object serialises the calls made on it with a
lock of its own; different objects share no lock, and the library is called with the GIL
released, so networks used from different threads train and predict in parallel.
"""

import ctypes
import errno
import json
import numbers
import operator
import os
import secrets
import sys
import threading
import time
import weakref

from . import _fit, _library, _names
from ._fit import DivergedError, FitReport
from ._library import (
    ERROR_ARGUMENT,
    ERROR_DIVERGED,
    ERROR_FILE,
    INT_MAX,
    NAMES_CLASSES,
    NAMES_INPUTS,
    NAMES_TARGETS,
    OK,
    OscnetError,
    load_library,
)
from ._turn_lock import TurnLock

__all__ = ["Network", "ACTIVATIONS", "OPTIMIZERS", "LOSSES"]

SEED_MAX = 2**32 - 1

# The loss a network has when made (OSCNET_LOSS_SQUARED_ERROR).
_DEFAULT_LOSS = 0

# What a pickled Network holds: the library's model text and the seed of its Lee oscillators.
PICKLE_FORMAT = "oscnet-model-text-1"

# The public name -> code dicts and the table each is copied from. They are built on first
# access, so that importing the package does not load the library.
_PUBLIC_TABLES = {"ACTIVATIONS": "activations", "OPTIMIZERS": "optimizers", "LOSSES": "losses"}


def __getattr__(name):
    if name not in _PUBLIC_TABLES:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    # The process's library, even where a test hands the package another; a copy, so that a
    # caller changing it changes nothing here.
    table = getattr(_names.of(_library.load_library()), _PUBLIC_TABLES[name])
    value = globals()[name] = dict(table.codes)
    return value


def __dir__():
    return sorted(set(globals()) | set(_PUBLIC_TABLES))


def _count(value, what, minimum=1):
    """An int in minimum..INT_MAX (what the library's int arguments can hold)."""
    if isinstance(value, bool):
        raise TypeError(f"{what} must be an int, not bool")
    try:
        value = operator.index(value)
    except TypeError:
        raise TypeError(f"{what} must be an int, not {type(value).__name__}") from None
    if not minimum <= value <= INT_MAX:
        raise ValueError(f"{what} must be between {minimum} and {INT_MAX}, got {value}")
    return value


def _seed(seed):
    """The seed for oscnet_create: an unsigned 32-bit int, drawn from the system when None."""
    if seed is None:
        return secrets.randbits(32)
    if isinstance(seed, bool):
        raise TypeError("seed must be an int, not bool")
    try:
        seed = operator.index(seed)
    except TypeError:
        raise TypeError(f"seed must be an int, not {type(seed).__name__}") from None
    if not 0 <= seed <= SEED_MAX:
        raise ValueError(f"seed must be between 0 and {SEED_MAX}, got {seed}")
    return seed


def _normalised_layers(layers, activations):
    """Checks `layers` against the `activations` table and returns it as a tuple of
    (units, activation name)."""
    if isinstance(layers, (str, bytes)):
        raise TypeError("layers must be a list of (units, activation) pairs")
    try:
        layers = list(layers)
    except TypeError:
        raise TypeError("layers must be a list of (units, activation) pairs") from None
    if not layers:
        raise ValueError("layers must hold at least one (units, activation) pair")
    if len(layers) > INT_MAX:
        raise ValueError(f"at most {INT_MAX} layers")
    described = []
    for index, layer in enumerate(layers):
        try:
            units, activation = layer
        except (TypeError, ValueError):
            raise TypeError(
                f"layers[{index}] must be a (units, activation) pair, got {layer!r}"
            ) from None
        units = _count(units, f"layers[{index}] units")
        code = activations.code(activation, f"layers[{index}] activation")
        described.append((units, activations.names[code]))
    return tuple(described)


_DOUBLE_P = ctypes.POINTER(ctypes.c_double)

# Training runs in chunks of about this many seconds: short enough for Ctrl-C and for other
# threads to get in promptly, long enough that the calls between them cost nothing to speak of.
_CHUNK_SECONDS = 0.01
_FIRST_CHUNK = 64
_MAX_CHUNK = 1 << 24


def _next_chunk(steps, elapsed):
    """The size of the next chunk, from how long the last one of `steps` took: at most
    doubling, so that one fast measurement cannot make a chunk that runs for long."""
    if elapsed <= 0:
        return min(2 * steps, _MAX_CHUNK)
    fitting = int(steps * _CHUNK_SECONDS / elapsed)
    return max(1, min(fitting, 2 * steps, _MAX_CHUNK))


def _numpy_array(values):
    """numpy, when `values` is a numpy array (numpy is never imported here: an array means
    the caller has imported it already), else None."""
    numpy = sys.modules.get("numpy")
    if numpy is not None and isinstance(values, numpy.ndarray):
        return numpy
    return None


def _sequence_error(values, what):
    return TypeError(f"{what} must be a sequence of numbers, not {type(values).__name__}")


def _size_error(count, size, what):
    return ValueError(f"{what} has {count} values; the network needs exactly {size}")


def _numpy_doubles(numpy, values, what):
    """`values` as aligned, C-contiguous native float64: the array itself when it is one (no
    copy; the library only reads it), otherwise a converted copy."""
    if values.dtype.kind not in "biuf":
        raise TypeError(f"{what} must hold real numbers, not {values.dtype}")
    return numpy.require(values, dtype=numpy.float64, requirements="CA")


def _numpy_row(numpy, values, size, what):
    if values.ndim != 1:
        raise ValueError(f"{what} must be one row (a 1-D array), got shape {values.shape}")
    if values.shape[0] != size:
        raise _size_error(values.shape[0], size, what)
    row = _numpy_doubles(numpy, values, what)
    return row.ctypes.data_as(_DOUBLE_P)  # the pointer keeps `row` alive


def _double_buffer(values):
    """(length, readonly) of a 1-D contiguous buffer of native doubles, or None for anything
    else (not a buffer, another item type, strided...)."""
    try:
        view = memoryview(values)
    except TypeError:
        return None
    with view:
        if view.ndim != 1 or view.format not in ("d", "@d") or not view.c_contiguous:
            return None
        return len(view), view.readonly


def _buffer_row(values, size, what):
    """The ctypes array over a buffer of native doubles (array.array('d'), a memoryview cast
    to 'd', ...): the caller's own memory when writable, else a copy (ctypes maps only
    writable buffers). None for any other object, which is then read as a sequence."""
    described = _double_buffer(values)
    if described is None:
        return None
    length, readonly = described
    if length != size:
        raise _size_error(length, size, what)
    row_type = ctypes.c_double * size
    return row_type.from_buffer_copy(values) if readonly else row_type.from_buffer(values)


def _copy_into(target, offset, values, size, what):
    """Copies exactly `size` real numbers from the sequence `values` into target[offset:]."""
    if isinstance(values, (str, bytes)):
        raise _sequence_error(values, what)
    try:
        values = list(values)
    except (TypeError, NotImplementedError):  # the latter: a many-dimensional memoryview
        raise _sequence_error(values, what) from None
    if len(values) != size:
        raise _size_error(len(values), size, what)
    for index, value in enumerate(values):
        if not isinstance(value, numbers.Real):
            raise TypeError(f"{what}[{index}] must be a real number, not {type(value).__name__}")
        target[offset + index] = float(value)


def _row(values, size, what):
    """Exactly `size` doubles from a sequence of real numbers, as something ctypes passes for
    a double*. numpy arrays and buffers of doubles are passed without a copy where they
    allow it; anything else is copied into a new ctypes array."""
    if isinstance(values, (str, bytes)):
        raise _sequence_error(values, what)
    numpy = _numpy_array(values)
    if numpy is not None:
        return _numpy_row(numpy, values, size, what)
    row = _buffer_row(values, size, what)
    if row is not None:
        return row
    row = (ctypes.c_double * size)()
    _copy_into(row, 0, values, size, what)
    return row


def _rows(rows, width, what):
    """(count, double*) for a block of rows of `width` values each, stored row after row: a
    2-D numpy array (no copy when it is C-contiguous float64) or a sequence of rows."""
    numpy = _numpy_array(rows)
    if numpy is not None:
        if rows.ndim != 2:
            raise ValueError(f"{what} must be a 2-D array (a row per line), not shape {rows.shape}")
        if rows.shape[1] != width:
            raise ValueError(
                f"{what} has rows of {rows.shape[1]} values; the network needs exactly {width}"
            )
        block = _numpy_doubles(numpy, rows, what)
        return rows.shape[0], block.ctypes.data_as(_DOUBLE_P)
    if isinstance(rows, (str, bytes)):
        raise TypeError(f"{what} must be a sequence of rows, not {type(rows).__name__}")
    try:
        rows = list(rows)
    except TypeError:
        raise TypeError(f"{what} must be a sequence of rows, not {type(rows).__name__}") from None
    if len(rows) > INT_MAX:
        raise ValueError(f"{what} has more than {INT_MAX} rows")
    block = (ctypes.c_double * (len(rows) * width))()
    for index, row in enumerate(rows):
        numpy = _numpy_array(row)
        if numpy is not None and row.ndim != 1:
            raise ValueError(f"{what}[{index}] must be one row, got shape {row.shape}")
        _copy_into(block, index * width, row, width, f"{what}[{index}]")
    return len(rows), block


def _targets(y, outputs):
    """(count, double*) for fit's targets: rows of `outputs` values as ``_rows`` takes them, or,
    for a network of one output, a 1-D numpy array, buffer or sequence of numbers."""
    numpy = _numpy_array(y)
    if numpy is not None:
        if y.ndim == 1:
            if outputs != 1:
                raise ValueError(
                    f"y is one value per row (shape {y.shape}), but the network has {outputs} "
                    f"outputs: give rows of {outputs} values"
                )
            y = y.reshape(-1, 1)  # a view of the same memory where it can be
        return _rows(y, outputs, "y")
    if isinstance(y, (str, bytes)):
        raise TypeError(f"y must be a sequence of rows or numbers, not {type(y).__name__}")
    described = _double_buffer(y)
    if described is not None and outputs == 1:
        return described[0], _buffer_row(y, described[0], "y")
    try:
        values = list(y)
    except (TypeError, NotImplementedError):
        raise TypeError(
            f"y must be a sequence of rows or numbers, not {type(y).__name__}"
        ) from None
    if values and all(isinstance(value, numbers.Real) for value in values):
        if outputs != 1:
            raise ValueError(
                f"y is one value per row, but the network has {outputs} outputs: give rows of "
                f"{outputs} values"
            )
        if len(values) > INT_MAX:
            raise ValueError(f"y has more than {INT_MAX} rows")
        block = (ctypes.c_double * len(values))()
        _copy_into(block, 0, values, len(values), "y")
        return len(values), block
    return _rows(values, outputs, "y")


def _output_row(out, size):
    """The caller's `out` as a double* the library may write, or a ValueError/TypeError."""
    numpy = _numpy_array(out)
    if numpy is not None:
        usable = (
            out.ndim == 1
            and out.dtype == numpy.float64
            and out.flags.c_contiguous
            and out.flags.aligned
            and out.flags.writeable
        )
        if not usable:
            raise TypeError("out must be a writable, contiguous 1-D float64 array")
        if out.shape[0] != size:
            raise _size_error(out.shape[0], size, "out")
        return out.ctypes.data_as(_DOUBLE_P)
    described = _double_buffer(out)
    if described is None:
        raise TypeError(
            f"out must be a writable, contiguous buffer of doubles, not {type(out).__name__}"
        )
    length, readonly = described
    if readonly:
        raise TypeError("out is read-only")
    if length != size:
        raise _size_error(length, size, "out")
    return (ctypes.c_double * size).from_buffer(out)


def _last_error(library):
    """The library's message about the calling thread's last failure."""
    message = library.oscnet_last_error()
    return message.decode("utf-8", "replace") if message else ""


def _path_bytes(path):
    """``path`` (str, bytes or os.PathLike) as the bytes the library's fopen takes. Raises
    TypeError for anything else and ValueError for a path that holds a NUL byte, which C would
    cut short."""
    path = os.fspath(path)
    if isinstance(path, bytes):
        encoded = path
    elif sys.platform == "win32":
        # The library opens files by the ANSI code page's bytes, not by os.fsencode's UTF-8.
        try:
            encoded = path.encode("mbcs")
        except UnicodeEncodeError:
            raise ValueError(
                f"{path!r} cannot be written in the ANSI code page, which the library's file "
                "functions take"
            ) from None
    else:
        encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError(f"embedded null byte in the path {path!r}")
    return encoded


_errno_lock = threading.Lock()
_errno_by_text = None

# The library's own words for failures that have no system error text.
_REASON_ERRNO = {"it is a directory": errno.EISDIR}


def _errno_of(message):
    """The errno whose system text (or the library's own words for it) ends the library's file
    message ("cannot read PATH: No such file or directory"), or None."""
    global _errno_by_text
    with _errno_lock:
        if _errno_by_text is None:
            texts = {}
            for code in sorted(errno.errorcode):
                texts.setdefault(os.strerror(code), code)
            texts.update(_REASON_ERRNO)
            _errno_by_text = texts
    _, _, reason = message.rpartition(": ")
    return _errno_by_text.get(reason)


def _model_failure(library, status, path=None):
    """The exception for a failed model call: OSError for a file that cannot be opened, read or
    written (FileNotFoundError, IsADirectoryError... where the library's message tells the
    system's reason, with ``path`` as its filename), ValueError for a text that is not a model
    or a network no model can hold, OscnetError for memory; each with the library's message."""
    message = _last_error(library) or f"the library failed with status {status}"
    if status == ERROR_FILE:
        code = _errno_of(message)
        if code is not None and path is not None:
            return OSError(code, message, os.fspath(path))
        return OSError(code, message) if code is not None else OSError(message)
    if status == ERROR_ARGUMENT:
        return ValueError(message)
    return OscnetError(message)


def _layers_of(text):
    """The hidden layers (units, activation name) that the library's model text describes."""
    # The weights are skipped: only their count matters here, and a large model has millions.
    # Names may hold bytes that are not UTF-8 (the library passes them through).
    document = json.loads(text.decode("utf-8", "surrogateescape"), parse_float=lambda _: 0.0)
    return tuple((layer["units"], layer["activation"]) for layer in document["layers"])


def _network_from_text(text, seed):
    """(library, new handle) made by the library from a model file's text (bytes)."""
    library = load_library()
    pointer = library.oscnet_load_buffer(text, len(text), seed)
    if not pointer:
        raise _model_failure(library, library.oscnet_last_status())
    return library, pointer


def _failure(library, status, what):
    """The exception for a failed handle function: ValueError for an argument the library
    refused (status ERROR_ARGUMENT), OscnetError otherwise."""
    message = _last_error(library)
    detail = f"{what}: {message}" if message else what
    if status == ERROR_ARGUMENT:
        return ValueError(detail)
    return OscnetError(detail)


class _Handle:
    """A library network and the lock of the Network that owns it. The finalizer of the
    Network holds this, not the Network, so that the Network can be collected."""

    __slots__ = ("library", "pointer", "lock", "__weakref__")

    def __init__(self, library, pointer, lock):
        self.library = library
        self.pointer = pointer
        self.lock = lock

    def destroy(self):
        # Under the owner's lock: at interpreter exit the owner may still be in use by a
        # daemon thread, which must not find its network freed halfway through a call.
        with self.lock:
            pointer, self.pointer = self.pointer, None
            if pointer:
                self.library.oscnet_destroy(pointer)


class Network:
    """A fully connected network of the oscnet library.

    ``build(inputs, outputs, layers, seed=None, loss="squared_error")`` makes the network
    (``layers`` is a list of ``(units, activation)``; activation ``"relu"``, ``"sigmoid"``,
    ``"tanh"`` (tanh(6x)), ``"lee"`` (Lee oscillator, random draws) or ``"none"``, or the codes
    0, 1, 2, 3, -1; ``loss`` the squared error or ``"softmax"``), then ``train``, ``fit`` (a
    whole data set in one call), ``predict``, ``predict_rows``, ``get_params``/``set_params``
    and ``save`` (or ``dumps``) use it; ``release`` or the end of a ``with`` block frees it;
    ``Network.load(path)`` (or ``Network.loads(text)``) makes one from a saved model, and a
    Network pickles through the same model text and its seed. Every name
    is the library's own: ``oscnet.ACTIVATIONS``, ``oscnet.OPTIMIZERS`` and ``oscnet.LOSSES``
    map them to their codes, which are taken too.

    Each object owns its own network: any number may exist at once and none affects another.
    The seed (``seed``, drawn at random when not given) fixes the initial weights and the Lee
    oscillators' draws, so the same seed and the same calls give the same results bit for bit.
    A Network that is garbage-collected frees its network; so does the end of the interpreter.

    Threads: the calls on one object are serialised by the object's lock (safe, not parallel);
    a long ``train`` lets waiting calls in between its chunks, while a ``fit`` holds the lock
    until it ends. Different objects share no lock, and the library runs with the GIL
    released, so networks used from different threads compute in parallel.

    Rows are always full: every input row has exactly ``inputs`` values and every target row
    exactly ``outputs``; anything else raises ValueError before the library is called, so
    nothing changes.

    Argument problems raise TypeError or ValueError; a network that the library refuses or
    that is missing raises OscnetError. Not-a-number and infinities are values, not errors:
    they flow through predict and train, and a diverged or NaN-fed training returns
    ``float('nan')`` as its loss.
    """

    def __init__(self):
        self._lock = TurnLock()
        self._handle = None
        self._finalizer = None
        self._inputs = None
        self._outputs = None
        self._layers = None
        self._seed = None
        self._loss = None
        self._loss_code = None
        self._param_count = None
        self._fitting = False  # while fit() runs: its progress callable may only read
        self._last_fit = None

    # -- description -------------------------------------------------------------------------

    @property
    def inputs(self):
        """Input width of the network this object last built (None before any build)."""
        return self._inputs

    @property
    def outputs(self):
        """Output width of the network this object last built (None before any build)."""
        return self._outputs

    @property
    def layers(self):
        """Hidden layers of the network this object last built, as a tuple of
        ``(units, activation name)`` (None before any build)."""
        return self._layers

    @property
    def seed(self):
        """The seed the network was created with (None before any build): building again
        with it repeats the run bit for bit."""
        return self._seed

    @property
    def loss(self):
        """The loss that ``train`` minimises, by the library's name: ``"squared_error"`` or
        ``"softmax"`` (None before any build)."""
        return self._loss

    @property
    def input_names(self):
        """The names recorded for the inputs, one str per input, kept in the model file (as
        oscnet-train records the columns it read); None when none are recorded. Set a sequence
        of exactly ``inputs`` str to record them, or None to forget them."""
        return self._column_names(NAMES_INPUTS)

    @input_names.setter
    def input_names(self, names):
        self._set_column_names(NAMES_INPUTS, names, "input_names")

    @property
    def target_names(self):
        """The names recorded for the outputs' targets, one str per output, as ``input_names``."""
        return self._column_names(NAMES_TARGETS)

    @target_names.setter
    def target_names(self, names):
        self._set_column_names(NAMES_TARGETS, names, "target_names")

    @property
    def class_names(self):
        """The class each output stands for, one str per output, as ``input_names``."""
        return self._column_names(NAMES_CLASSES)

    @class_names.setter
    def class_names(self, names):
        self._set_column_names(NAMES_CLASSES, names, "class_names")

    def _column_names(self, kind):
        with self._lock:
            library, pointer = self._pointer()
            width = self._inputs if kind == NAMES_INPUTS else self._outputs
            names = []
            for index in range(width):
                name = library.oscnet_get_name(pointer, kind, index)
                if name is None:
                    message = _last_error(library)
                    if index == 0 and not message:
                        return None  # none recorded
                    raise OscnetError(f"oscnet_get_name failed: {message or 'no name'}")
                names.append(name.decode("utf-8", "replace"))
            return tuple(names)

    def _set_column_names(self, kind, names, what):
        if names is None:
            encoded = []
        elif isinstance(names, (str, bytes)):
            raise TypeError(f"{what} must be a sequence of str or None, not {type(names).__name__}")
        else:
            try:
                names = list(names)
            except TypeError:
                raise TypeError(
                    f"{what} must be a sequence of str or None, not {type(names).__name__}"
                ) from None
            encoded = []
            for index, name in enumerate(names):
                if not isinstance(name, str):
                    raise TypeError(f"{what}[{index}] must be a str, not {type(name).__name__}")
                if "\0" in name:
                    raise ValueError(f"{what}[{index}] holds a NUL character")
                try:
                    encoded.append(name.encode("utf-8"))
                except UnicodeEncodeError as error:
                    raise ValueError(f"{what}[{index}] is not valid Unicode: {error}") from None
        with self._lock:
            library, pointer = self._pointer()
            self._not_from_fit(what)
            width = self._inputs if kind == NAMES_INPUTS else self._outputs
            if encoded and len(encoded) != width:
                raise ValueError(
                    f"{what} has {len(encoded)} names; the network needs exactly {width}"
                )
            if names is not None and not encoded:
                raise ValueError(f"{what} is empty; give {width} names, or None to forget them")
            array = (ctypes.c_char_p * max(1, len(encoded)))(*encoded)
            status = library.oscnet_set_names(pointer, kind, array, len(encoded))
            if status != OK:
                raise _failure(library, status, f"oscnet_set_names refused {what}")

    @property
    def built(self):
        """Whether this object holds a network (built or loaded, and not released)."""
        return self._handle is not None

    def __repr__(self):
        if self._inputs is None:
            return "<oscnet.Network (not built)>"
        state = "built" if self.built else "released"
        loss = f" loss={self._loss!r}" if self._loss_code != _DEFAULT_LOSS else ""
        return (
            f"<oscnet.Network inputs={self._inputs} outputs={self._outputs} "
            f"layers={list(self._layers)} seed={self._seed}{loss} ({state})>"
        )

    # -- life cycle --------------------------------------------------------------------------

    def build(self, inputs, outputs, layers, seed=None, loss="squared_error"):
        """Creates the network and returns self; a network this object held before is freed.

        ``seed`` (0 to 2**32 - 1) seeds the network's random streams: the initial weights
        (normal draws, deviation 0.01) and the Lee oscillators' draws. None draws a seed from
        the operating system; the ``seed`` property tells which.

        ``loss`` (a name of ``oscnet.LOSSES`` or its code) is what ``train`` minimises: the
        squared error sum((output - target)^2), or with ``"softmax"`` the cross-entropy
        -sum(t log p), where the outputs p of ``predict`` and ``predict_rows`` are the softmax
        of the output layer: probabilities that sum to 1. The softmax needs two outputs or more.

        Raises TypeError/ValueError for bad arguments (a softmax on one output included) and
        OscnetError when the library refuses the network (larger than the memory available,
        or memory running out); either way the network held before, if any, is unchanged and
        no other network is left behind.
        """
        inputs = _count(inputs, "inputs")
        outputs = _count(outputs, "outputs")
        seed = _seed(seed)
        library = load_library()
        names = _names.of(library)
        described = _normalised_layers(layers, names.activations)
        loss_code = names.losses.code(loss, "loss")
        units = (ctypes.c_int * len(described))(*(units for units, _ in described))
        codes = (ctypes.c_int * len(described))(
            *(names.activations.codes[name] for _, name in described)
        )
        with self._lock:
            self._not_from_fit("build")
            pointer = library.oscnet_create(inputs, outputs, len(described), units, codes, seed)
            if not pointer:
                message = _last_error(library)
                raise OscnetError(
                    f"the library refused to create a network of {inputs} inputs, {outputs} "
                    f"outputs and layers {list(described)}: {message or 'no reason given'}"
                )
            handle = _Handle(library, pointer, self._lock)
            finalizer = weakref.finalize(self, handle.destroy)
            # The library judges which losses fit the network (the softmax needs two outputs).
            status = library.oscnet_set_loss(pointer, loss_code)
            if status != OK:
                error = _failure(
                    library, status, f"the {names.losses.names[loss_code]!r} loss was refused"
                )
                finalizer()
                raise error
            count = library.oscnet_weights_count(pointer)
            self.release()
            self._handle, self._finalizer = handle, finalizer
            self._inputs, self._outputs, self._layers = inputs, outputs, described
            self._seed, self._param_count = seed, count
            self._loss, self._loss_code = names.losses.names[loss_code], loss_code
            self._last_fit = None
        return self

    def release(self):
        """Frees this object's network. Does nothing when the object holds none (never built,
        or released already), so calling it twice is safe. The description (``inputs``,
        ``layers``, ``seed``...) stays readable."""
        with self._lock:
            self._not_from_fit("release")
            finalizer, self._finalizer = self._finalizer, None
            self._handle = None
            if finalizer is not None:
                finalizer()  # destroys the network, once

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self.release()
        return False

    def _pointer(self):
        """The library and the network's handle; the caller holds the lock."""
        if self._handle is None:
            raise OscnetError(
                "this Network has no network: call build() or Network.load() first"
                if self._inputs is None
                else "this Network was released: call build() or Network.load() again"
            )
        return self._handle.library, self._handle.pointer

    def _not_from_fit(self, what):
        """Refuses a call that would change the network, or take its random draws, while this
        object's fit runs: only its progress callable can get here then (other threads wait
        for the lock), and the library would refuse it anyway, except release, which would free
        the network under the fit."""
        if self._fitting:
            raise OscnetError(
                f"{what}() refused from the progress callable of fit() on the same Network, "
                f"which may only read it (get_params, param_count)"
            )

    # -- training and prediction -------------------------------------------------------------

    def train(self, x, y, iterations=1, learning_rate=0.01, optimizer="gd"):
        """Trains on one example (``x``: ``inputs`` values, ``y``: ``outputs`` values) for
        ``iterations`` (at least 1) steps and returns the loss measured before the last step,
        as a float: sum((output - target)^2), or with the softmax loss -sum(t log p).

        ``optimizer`` is a rule of ``oscnet.OPTIMIZERS``, by name or code: ``"gd"`` (gradient
        descent), ``"adagrad"``, ``"adam"`` (0.9, 0.999, 1e-8, bias-corrected), ``"momentum"``
        (heavy ball, 0.9), and any rule the library adds. Each rule's state (Adagrad's sums of
        squared gradients, Adam's moments and step count, momentum's velocities) persists from
        call to call, also while other rules are used, until ``reset_optimizer()``: two calls
        of k iterations are one call of 2k. A loss of ``float('nan')`` is a value, not an
        error: training diverged, or the example or the weights hold NaN (the library also
        returns NaN if memory runs out during the call; the network then is as it was).

        Many iterations are run in chunks of library calls that take about 10 ms each, with
        the same result, bit for bit, as one call (the rules' states carry over from chunk to
        chunk). Between chunks, other threads waiting to use this Network get their turn, and
        Ctrl-C (KeyboardInterrupt) stops the training: the network then keeps the iterations
        done so far.
        """
        optimizer_code = _names.of(load_library()).optimizers.code(optimizer, "optimizer")
        iterations = _count(iterations, "iterations")
        if isinstance(learning_rate, bool) or not isinstance(learning_rate, numbers.Real):
            raise TypeError(
                f"learning_rate must be a real number, not {type(learning_rate).__name__}"
            )
        with self._lock:
            library, pointer = self._pointer()
            self._not_from_fit("train")
            handle = self._handle
            x_row = _row(x, self._inputs, "x")
            y_row = _row(y, self._outputs, "y")
            done, chunk = 0, _FIRST_CHUNK
            while True:
                steps = min(chunk, iterations - done)
                started = time.perf_counter()
                loss = library.oscnet_train(
                    pointer, x_row, y_row, steps, float(learning_rate), optimizer_code
                )
                elapsed = time.perf_counter() - started
                done += steps
                if done == iterations:
                    return float(loss)
                chunk = _next_chunk(steps, elapsed)
                # Here a pending Ctrl-C is raised, and other threads get their turn.
                self._lock.let_others_in()
                # The network may have gone meanwhile: released, rebuilt, or freed at exit.
                if self._handle is not handle or handle.pointer is None:
                    raise OscnetError(
                        f"the network was released or rebuilt by another thread during train, "
                        f"after {done} of {iterations} iterations"
                    )

    def reset_optimizer(self):
        """Starts every rule's state afresh: Adagrad's sums of squared gradients, Adam's
        moments and step count, momentum's velocities (gradient descent keeps none)."""
        with self._lock:
            library, pointer = self._pointer()
            self._not_from_fit("reset_optimizer")
            status = library.oscnet_reset_optimizer(pointer)
            if status != OK:
                raise _failure(library, status, "oscnet_reset_optimizer failed")

    def set_loss(self, loss):
        """Changes the loss ``train`` minimises (a name or code, as ``build`` takes it); the
        weights and every rule's state stay. Raises ValueError, changing nothing, for a loss
        the library does not have or refuses for this network (the softmax on one output)."""
        names = _names.of(load_library())
        code = names.losses.code(loss, "loss")
        with self._lock:
            library, pointer = self._pointer()
            self._not_from_fit("set_loss")
            status = library.oscnet_set_loss(pointer, code)
            if status != OK:
                refused = f"the {names.losses.names[code]!r} loss was refused"
                raise _failure(library, status, refused)
            self._loss, self._loss_code = names.losses.names[code], code

    def predict(self, x, out=None):
        """The network's outputs for ``x`` (``inputs`` values): a numpy array when ``x`` is
        one, else a list of ``outputs`` floats. With ``out`` (a writable contiguous buffer of
        ``outputs`` doubles: a float64 numpy array, an ``array.array('d')``...), the library
        writes straight into it and ``out`` is returned. NaN inputs give NaN outputs."""
        with self._lock:
            library, pointer = self._pointer()
            self._not_from_fit("predict")
            x_row = _row(x, self._inputs, "x")
            numpy = _numpy_array(x)
            if out is not None:
                result, out_row = out, _output_row(out, self._outputs)
            elif numpy is not None:
                result = numpy.empty(self._outputs, dtype=numpy.float64)
                out_row = result.ctypes.data_as(_DOUBLE_P)
            else:
                result = out_row = (ctypes.c_double * self._outputs)()
            status = library.oscnet_predict(pointer, x_row, out_row)
            if status != OK:
                raise _failure(library, status, "oscnet_predict failed")
            return list(result) if out is None and numpy is None else result

    def predict_rows(self, rows):
        """The outputs for many input rows at once, computed as a block: the same values as
        ``predict`` row by row, in order (Lee oscillators take the same draws).

        ``rows`` is a 2-D numpy array of shape (n, inputs), passed without a copy when it is
        C-contiguous float64, and then the result is a numpy array of shape (n, outputs); or a
        sequence of rows (each any row ``predict`` takes), and then the result is a list of
        n lists."""
        with self._lock:
            library, pointer = self._pointer()
            self._not_from_fit("predict_rows")
            count, block = _rows(rows, self._inputs, "rows")
            numpy = _numpy_array(rows)
            if numpy is not None:
                result = numpy.empty((count, self._outputs), dtype=numpy.float64)
                out_block = result.ctypes.data_as(_DOUBLE_P)
            else:
                result = out_block = (ctypes.c_double * (count * self._outputs))()
            status = library.oscnet_predict_rows(pointer, block, count, out_block)
            if status != OK:
                raise _failure(library, status, "oscnet_predict_rows failed")
            if numpy is not None:
                return result
            width = self._outputs
            return [result[index * width : (index + 1) * width] for index in range(count)]

    def fit(
        self,
        x,
        y,
        *,
        epochs=None,
        learning_rate=None,
        optimizer=None,
        shuffle=None,
        seed=None,
        validation_fraction=None,
        validation_split=None,
        patience=None,
        scale=None,
        iterations=None,
        batch_size=None,
        progress=None,
    ):
        """Trains on a whole data set held in memory, in one library call, and returns a
        :class:`FitReport`.

        ``x``: rows of ``inputs`` values; ``y``: rows of ``outputs`` targets, or for one output
        a flat sequence of targets. Each is a 2-D numpy array (C-contiguous float64 is passed
        without a copy) or a sequence of rows. Rows are in the data's own units: the library
        scales the columns while it trains and folds the scaling into the weights at the end,
        so ``predict`` then takes and gives the data's units.

        The options are the library's (None keeps its default): ``epochs`` (4000),
        ``learning_rate`` (0.001), ``optimizer`` (a rule's name or code, "gd"), ``shuffle``
        (bool, True: a new order every epoch), ``seed`` (the network's seed), ``batch_size`` (rows
        per step, 1), ``iterations`` (steps per batch and epoch, 1), ``validation_fraction`` (0.2 of the rows held out),
        ``validation_split`` ("random" or "tail"), ``patience`` (500 epochs without a better
        validation loss stop the fit; 0 never) and ``scale`` ("minmax", "standard", "none").
        With validation rows, the weights kept are those of the best validation epoch. A wrong
        type raises TypeError; a value the library refuses, ValueError with its message. A
        network fitted before, or whose weights were set, goes on from its weights.

        ``progress(epoch, rows_done, training_loss, validation_loss)`` is called after every
        epoch and every 4096 rows within one (validation_loss NaN but at an epoch's end with
        validation rows); a truthy return stops the fit, which keeps the best weights so far.
        It may read this network (``get_params``), but every call that would change it raises
        OscnetError. An exception it raises stops the fit and is raised once the library
        returns; so is Ctrl-C (KeyboardInterrupt), which stops the fit within 4096 rows even
        without ``progress``. Either way the network holds the weights the fit kept, and
        ``last_fit`` tells what it did. (For that, a fit on the main thread wraps SIGINT's
        handler while it runs, and puts it back.)

        Raises DivergedError (an OscnetError) when the loss diverged, and OscnetError when
        memory ran out: then the network keeps the weights it had before. X and Y of different
        row counts or widths raise ValueError before anything is done.

        Threads: the fit holds this object's lock from start to end; calls from other threads
        on the same Network wait for it to finish. Other Networks are not held up.
        """
        if progress is not None and not callable(progress):
            raise TypeError(f"progress must be callable, not {type(progress).__name__}")
        options = {
            "epochs": epochs,
            "learning_rate": learning_rate,
            "optimizer": optimizer,
            "shuffle": shuffle,
            "seed": seed,
            "validation_fraction": validation_fraction,
            "validation_split": validation_split,
            "patience": patience,
            "scale": scale,
            "iterations": iterations,
            "batch_size": batch_size,
        }
        text = _fit.options_text(options, _names.of(load_library()).optimizers).encode("utf-8")
        call = _fit.FitCall(progress)
        callback = _library.PROGRESS(call)
        with self._lock:
            library, pointer = self._pointer()
            self._not_from_fit("fit")
            count, x_block = _rows(x, self._inputs, "x")
            y_count, y_block = _targets(y, self._outputs)
            if count != y_count:
                raise ValueError(f"x has {count} rows but y has {y_count}")
            if count == 0:
                raise ValueError("fit() needs at least one row")
            if count > INT_MAX:
                raise ValueError(f"x has more than {INT_MAX} rows")
            self._fitting = True
            try:
                with _fit.SigintGuard(call):
                    status = library.oscnet_fit(
                        pointer, x_block, y_block, count, text, callback, None
                    )
                    message = _last_error(library)
            finally:
                self._fitting = False
            if status == OK:
                report = _library.FitReportStruct()
                if library.oscnet_fit_report_of(pointer, ctypes.byref(report)) != OK:
                    raise _failure(library, None, "oscnet_fit_report_of failed")
                self._last_fit = FitReport.of(report)
            call.reraise()  # Ctrl-C, or what progress raised, after the fit kept its weights
            if status == OK:
                return self._last_fit
            if status == ERROR_DIVERGED:
                raise DivergedError(message)
            if status == ERROR_ARGUMENT:
                raise ValueError(message)
            raise OscnetError(message or f"oscnet_fit failed with status {status}")

    @property
    def last_fit(self):
        """The :class:`FitReport` of this network's last fit that the library finished (also
        one stopped by Ctrl-C or an exception of ``progress``); None before any."""
        return self._last_fit

    # -- weights -----------------------------------------------------------------------------

    @property
    def param_count(self):
        """Number of weights and biases: layer by layer from the input, the weight matrix
        (``width x units``, column by column), then the bias row."""
        with self._lock:
            self._pointer()
            return self._param_count

    def _transfer_count(self):
        if self._param_count < 0:
            raise OscnetError("the network has more than INT_MAX weights; they cannot be copied")
        return self._param_count

    def get_params(self):
        """All weights and biases as a list of floats, in the order of ``param_count``."""
        with self._lock:
            library, pointer = self._pointer()
            count = self._transfer_count()
            values = (ctypes.c_double * count)()
            if library.oscnet_get_weights(pointer, values, count) != count:
                raise _failure(library, None, "oscnet_get_weights refused to copy")
            return list(values)

    def set_params(self, values):
        """Overwrites all weights and biases with ``values`` (exactly ``param_count`` real
        numbers, in the order ``get_params`` returns them). NaN and infinities are taken as
        they are; every rule's state is kept. Raises ValueError for a wrong count, TypeError for
        non-numbers; then nothing changes."""
        with self._lock:
            library, pointer = self._pointer()
            self._not_from_fit("set_params")
            count = self._transfer_count()
            row = _row(values, count, "values")
            if library.oscnet_set_weights(pointer, row, count) != count:
                raise _failure(library, None, "oscnet_set_weights refused the weights")

    # -- model files -------------------------------------------------------------------------

    def save(self, path):
        """Writes the network's model file to ``path`` (str, bytes or os.PathLike): the
        library's oscnet-weights JSON with the layers, the loss, the weights and the recorded
        names, which ``Network.load``, oscnet-train and every host of the library read.

        The file is replaced atomically: the text goes to a temporary file beside it, which is
        flushed to disk and renamed over ``path`` (a symbolic link is kept and the file it names
        replaced). If writing fails (a full disk, a file-size limit, a directory...), OSError is
        raised with the library's message (FileNotFoundError, PermissionError, IsADirectoryError
        where the system's reason tells), the old file is left exactly as it was and no
        temporary file stays behind. The new file keeps the old one's permissions (a new file
        gets 0666 less the umask). Raises ValueError, writing nothing, when a weight is NaN or
        infinite: strict JSON cannot hold those. The seed is not saved."""
        encoded = _path_bytes(path)
        with self._lock:
            library, pointer = self._pointer()
            status = library.oscnet_save(pointer, encoded)
            if status != OK:
                raise _model_failure(library, status, path)

    @classmethod
    def load(cls, path, seed=None):
        """Makes a Network from a model file (``path`` as ``save`` takes it) that ``save``,
        oscnet-train --save or any host of the library wrote: the layers, loss, weights and
        names it records. ``seed`` (as for ``build``; None draws one) seeds the Lee
        oscillators' draws: loaded with the seed it was created with, a network predicts what
        it predicted, bit for bit.

        The library reads the file: regular files only, at most 256 MiB, never waiting on a
        pipe or reading from a device. A file that cannot be read raises OSError with the
        library's message (FileNotFoundError for a missing one, IsADirectoryError for a
        directory, PermissionError...); a malformed file, or one whose params do not fit its
        layers, raises ValueError naming the file and the fault; then nothing is created.
        """
        seed = _seed(seed)
        encoded = _path_bytes(path)
        library = load_library()
        pointer = library.oscnet_load(encoded, seed)
        if not pointer:
            raise _model_failure(library, library.oscnet_last_status(), path)
        return cls()._adopt(library, pointer, seed)

    def dumps(self):
        """The network's model file as a str, the text ``save`` would write (one line of JSON
        and a line break). Raises ValueError for a weight that is NaN or infinite."""
        return self._model_bytes().decode("utf-8", "surrogateescape")

    @classmethod
    def loads(cls, text, seed=None):
        """Makes a Network from a model file's text (str, or bytes of UTF-8), as ``load`` makes
        one from a file, its Lee oscillators seeded with ``seed`` (None draws one). Raises
        ValueError, creating nothing, for a text that is not a model file, and TypeError for
        anything but str or bytes."""
        if isinstance(text, str):
            text = text.encode("utf-8", "surrogateescape")
        elif isinstance(text, (bytearray, memoryview)):
            text = bytes(text)
        elif not isinstance(text, bytes):
            raise TypeError(f"text must be str or bytes, not {type(text).__name__}")
        return cls._from_model_bytes(text, _seed(seed))

    @classmethod
    def _from_model_bytes(cls, text, seed):
        return cls()._adopt(*_network_from_text(text, seed), seed)

    def _model_bytes(self):
        """The library's model text of the network, in the two calls oscnet_save_buffer takes:
        the length, then the text into a buffer of the caller's."""
        with self._lock:
            library, pointer = self._pointer()
            length = ctypes.c_longlong()
            status = library.oscnet_save_buffer(pointer, None, 0, ctypes.byref(length))
            if status != OK:
                raise _model_failure(library, status)
            capacity = length.value + 1  # and the NUL
            buffer = ctypes.create_string_buffer(capacity)
            status = library.oscnet_save_buffer(pointer, buffer, capacity, ctypes.byref(length))
            if status != OK:
                raise _model_failure(library, status)
            return ctypes.string_at(buffer, length.value)

    def _adopt(self, library, pointer, seed):
        """Takes the network the library just made from a model (nobody else knows it yet)
        and reads its description back from the library; returns self."""
        handle = _Handle(library, pointer, self._lock)
        finalizer = weakref.finalize(self, handle.destroy)
        with self._lock:
            self._handle, self._finalizer = handle, finalizer
            try:
                layers = _layers_of(self._model_bytes())
                code = library.oscnet_get_loss(pointer)
                losses = _names.of(library).losses
                self._inputs = library.oscnet_input_size(pointer)
                self._outputs = library.oscnet_output_size(pointer)
                self._layers, self._seed = layers, seed
                self._loss, self._loss_code = losses.names[code], code
                self._param_count = library.oscnet_weights_count(pointer)
                self._last_fit = None
            except BaseException:
                self.release()
                raise
        return self

    # -- pickling ----------------------------------------------------------------------------

    def __getstate__(self):
        """The library's model text and the seed (so that the Lee oscillators draw as a network
        loaded from the text with that seed does), and the last fit's report. The update rules'
        states are not kept. A Network without a network pickles as one."""
        with self._lock:
            model = self._model_bytes() if self._handle is not None else None
            return {
                "format": PICKLE_FORMAT,
                "model": model,
                "seed": self._seed if model is not None else None,
                "last_fit": self._last_fit,
            }

    def __setstate__(self, state):
        self.__init__()
        if not isinstance(state, dict) or state.get("format") != PICKLE_FORMAT:
            found = state.get("format") if isinstance(state, dict) else type(state).__name__
            raise ValueError(f"not a pickled oscnet Network (format {found!r})")
        missing = [key for key in ("model", "seed") if key not in state]
        if missing:
            raise ValueError(f"the pickled Network lacks {', '.join(missing)}")
        model = state["model"]
        if model is None:
            return
        if not isinstance(model, bytes):
            raise ValueError(f"the pickled Network's model is {type(model).__name__}, not bytes")
        try:
            seed = _seed(state["seed"])
        except TypeError as error:
            raise ValueError(f"the pickled Network's seed: {error}") from None
        self._adopt(*_network_from_text(model, seed), seed)
        last_fit = state.get("last_fit")
        self._last_fit = last_fit if isinstance(last_fit, FitReport) else None
