"""Python bindings (ctypes, standard library only) for oscnet, a small fully connected
neural-network library with a Lee-oscillator activation.

Quick start (the library is found through OSCNET_LIBRARY, a copy carried in this package, the
build tree next to a source checkout, or an installed copy; see ``oscnet._library``)::

    import oscnet

    with oscnet.Network() as net:  # released at the end of the block
        net.build(inputs=2, outputs=1, layers=[(8, "tanh")], seed=7)
        for _ in range(100):
            loss = net.train([0.5, -0.5], [0.25], iterations=5, learning_rate=0.05)
        print(f"loss {loss:.2e}, output {net.predict([0.5, -0.5])[0]:.4f}")
        print(net.predict_rows([[0.5, -0.5], [0.0, 0.0]]))
        net.save("net.json")

    net = oscnet.Network.load("net.json")  # the same layers and weights
    print(net.predict([0.5, -0.5]))
    net.release()

Every Network owns a network of its own: any number may be alive at once, and each is freed
by ``release``, the end of its ``with`` block, or when the object is collected. The seed given
to ``build`` (or drawn at random and kept in ``Network.seed``) makes a run repeat bit for bit.
``fit(X, Y, epochs=..., ...)`` trains on a whole data set in one library call, in the data's
own units (the library scales the columns and folds the scaling into the weights), and returns
a ``FitReport``; see ``help(oscnet.Network.fit)``.
Threads: calls on one Network are serialised by its own lock (a fit holds it to its end);
different Networks share no lock and compute in parallel (the library runs without the GIL).
The update rules ("gd", "adagrad", "adam", "momentum") keep their states across ``train``
calls until ``reset_optimizer()``. ``build(..., loss="softmax")`` makes the outputs
probabilities and trains on the cross-entropy. Rows are always full (exactly ``inputs`` inputs,
``outputs`` targets). A NaN loss or output is a value, not an error. ``save``/``load`` (and
``dumps``/``loads`` in memory, and pickling) use the library's model files: the oscnet-weights
JSON that oscnet-train and every host of the library read and write.

The names of activations, rules and losses are the library's: ``ACTIVATIONS``, ``OPTIMIZERS``
and ``LOSSES`` map each to its code. They are read from the library on first use, since
importing the package does not load it.

Rows may be any sequence of real numbers. A buffer of doubles (``array.array('d')``, a numpy
float64 array that is C-contiguous) reaches the library without a copy; other
numpy arrays are converted. ``predict`` returns a numpy array when given one, and writes into
``out=`` when asked; ``predict_rows`` takes a 2-D numpy array (rows of ``inputs`` values) and
returns one. numpy is optional: the package never imports it.
"""

from . import network as _network
from ._fit import DivergedError, FitReport
from ._library import VERSION, OscnetError, library_path, load_library
from .network import Network

__all__ = [
    "Network",
    "FitReport",
    "OscnetError",
    "DivergedError",
    "ACTIVATIONS",
    "OPTIMIZERS",
    "LOSSES",
    "my_add",
    "library_path",
]

# The version of include/oscnet.h (and of the library) this package is written for.
__version__ = ".".join(str(part) for part in VERSION)


def my_add(first, second):
    """The library's diagnostic myAdd: prints "I am here!" on the C library's standard output
    and returns first - second, wrapping like a 32-bit int."""
    return load_library().myAdd(first, second)


def __getattr__(name):
    # The name tables are oscnet.network's, read from the library on first access and then
    # kept here too.
    if name not in ("ACTIVATIONS", "OPTIMIZERS", "LOSSES"):
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    value = globals()[name] = getattr(_network, name)
    return value


def __dir__():
    return sorted(set(globals()) | set(__all__))
