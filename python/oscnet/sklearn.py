"""scikit-learn estimators over oscnet: ``OscnetRegressor`` and ``OscnetClassifier``.

Each ``fit`` builds a Network (``Network.build``) and trains it with ``Network.fit``, one call
of the library's oscnet_fit: epochs, shuffling, the validation rows, early stopping and the
scaling of the columns are the library's, and the fitted network works in the data's own units.
The estimators follow scikit-learn's contract (``get_params``/``set_params``, ``clone``,
pipelines, grid searches, pickling) and pass its ``check_estimator``.

This module needs numpy and scikit-learn; the rest of the package needs neither.
"""

import math
import numbers

try:
    import numpy as np
    from sklearn.base import BaseEstimator, ClassifierMixin, RegressorMixin
    from sklearn.utils import check_random_state
    from sklearn.utils.multiclass import check_classification_targets
    from sklearn.utils.validation import check_is_fitted
except ImportError as error:
    raise ImportError(
        f"oscnet.sklearn needs numpy and scikit-learn ({error}); install them, for example "
        "with `apt-get install python3-sklearn` or `pip install scikit-learn`. The rest of the "
        "oscnet package works without them."
    ) from error

try:  # scikit-learn 1.6 and later
    from sklearn.utils.validation import validate_data as _validate_data
except ImportError:  # earlier: a method of BaseEstimator

    def _validate_data(estimator, *args, **kwargs):
        return estimator._validate_data(*args, **kwargs)


from . import _names, network as _network
from ._library import OscnetError
from .network import SEED_MAX, Network

__all__ = ["OscnetRegressor", "OscnetClassifier"]

# The defaults, oscnet-train's: kept here alone, so that re-tuning them is an edit of these lines.
DEFAULT_HIDDEN_LAYERS = ((16, "tanh"), (8, "tanh"))
DEFAULT_OPTIMIZER = "gd"
DEFAULT_LEARNING_RATE = 0.001
DEFAULT_EPOCHS = 4000
DEFAULT_BATCH_SIZE = 1
DEFAULT_VALIDATION_FRACTION = 0.2
DEFAULT_VALIDATION_SPLIT = "random"
DEFAULT_PATIENCE = 500
DEFAULT_SCALE = "minmax"
DEFAULT_SHUFFLE = True


def _seed(random_state):
    """The seed of a fit: an int is taken as it is (so that the fit repeats bit for bit), None or
    a RandomState draws one as scikit-learn's check_random_state does."""
    if isinstance(random_state, numbers.Integral) and not isinstance(random_state, bool):
        if not 0 <= random_state <= SEED_MAX:
            raise ValueError(
                f"random_state must be between 0 and {SEED_MAX} when an int, got {random_state}"
            )
        return int(random_state)
    return int(check_random_state(random_state).randint(0, SEED_MAX + 1, dtype=np.int64))


def _held_out(fraction, rows):
    """The validation rows oscnet_fit holds out of `rows` (it rounds half away from zero)."""
    return math.floor(fraction * rows + 0.5)


# -- the pickled form of a fitted network --------------------------------------------------------
# The one place that turns a Network into picklable values and back: the library's model text
# (oscnet_save_buffer, oscnet_load_buffer) and the seed of its Lee oscillators, as a pickled
# Network holds them. Pickles of the earlier form, the description and the weights as an array,
# still load.

_PARAMS_FORMAT = "oscnet-params-1"


def _network_state(net):
    return net.__getstate__()


def _network_from_params(state):
    try:
        inputs, outputs, layers = state["inputs"], state["outputs"], state["layers"]
        seed, loss, params = state["seed"], state["loss"], state["params"]
    except KeyError as error:
        raise ValueError(f"the pickled network lacks {error}") from None
    net = Network().build(inputs, outputs, layers, seed=seed, loss=loss)
    try:
        net.set_params(params)
    except BaseException:
        net.release()
        raise
    return net


def _network_from_state(state):
    """The Network of a pickled estimator's state; ValueError for a state that is none."""
    if not isinstance(state, dict):
        raise ValueError(f"the pickled network is a {type(state).__name__}, not a dict")
    if state.get("format") == _PARAMS_FORMAT:
        return _network_from_params(state)
    if state.get("format") != _network.PICKLE_FORMAT:
        raise ValueError(f"unknown pickled network format {state.get('format')!r}")
    if state.get("model") is None:
        raise ValueError("the pickled network holds no model")
    net = Network.__new__(Network)
    net.__setstate__(state)
    return net


# ------------------------------------------------------------------------------------------------


def _record_names(net, feature_names, class_names):
    """Records a DataFrame's column names and the classes' labels with the network, so that its
    model file names them as oscnet-train's do. Names are a courtesy: a set the library refuses
    (an empty name, say) is left out rather than failing the fit."""
    for attribute, names in (("input_names", feature_names), ("class_names", class_names)):
        try:
            setattr(net, attribute, None if names is None else [str(name) for name in names])
        except (ValueError, TypeError, OscnetError):
            setattr(net, attribute, None)


class _OscnetEstimator(BaseEstimator):
    """What the regressor and the classifier share: the parameters, the fit of a network,
    and pickling."""

    def __init__(
        self,
        hidden_layers=DEFAULT_HIDDEN_LAYERS,
        optimizer=DEFAULT_OPTIMIZER,
        learning_rate=DEFAULT_LEARNING_RATE,
        epochs=DEFAULT_EPOCHS,
        batch_size=DEFAULT_BATCH_SIZE,
        validation_fraction=DEFAULT_VALIDATION_FRACTION,
        validation_split=DEFAULT_VALIDATION_SPLIT,
        patience=DEFAULT_PATIENCE,
        scale=DEFAULT_SCALE,
        shuffle=DEFAULT_SHUFFLE,
        random_state=None,
        warm_start=False,
    ):
        # Stored as given: scikit-learn checks nothing here, the fit does.
        self.hidden_layers = hidden_layers
        self.optimizer = optimizer
        self.learning_rate = learning_rate
        self.epochs = epochs
        self.batch_size = batch_size
        self.validation_fraction = validation_fraction
        self.validation_split = validation_split
        self.patience = patience
        self.scale = scale
        self.shuffle = shuffle
        self.random_state = random_state
        self.warm_start = warm_start

    def _layers(self):
        """hidden_layers as Network.layers gives them back, for comparing shapes."""
        activations = _names.of(_network.load_library()).activations
        return _network._normalised_layers(self.hidden_layers, activations)

    def _fit_network(self, X, Y, loss, same_targets=True, class_names=None):
        """Fits a network of X's width and Y's columns and sets the fitted attributes. With
        warm_start, a fitted network of the same shape (and `same_targets`) goes on from its
        weights; otherwise a new one is built."""
        seed = _seed(self.random_state)
        rows, outputs = Y.shape
        layers = self._layers()
        held = getattr(self, "network_", None)
        if (
            self.warm_start
            and held is not None
            and same_targets
            and (held.inputs, held.outputs, held.layers, held.loss)
            == (X.shape[1], outputs, layers, loss)
        ):
            net = held
        else:
            net = Network().build(X.shape[1], outputs, layers, seed=seed, loss=loss)
        fraction = self.validation_fraction
        if (
            isinstance(fraction, numbers.Real)
            and not isinstance(fraction, bool)
            and 0 < fraction < 1
            and _held_out(fraction, rows) == 0
        ):
            # Too few rows to hold one out (the library would refuse): train on them all.
            fraction = 0.0
        try:
            report = net.fit(
                X,
                Y,
                epochs=self.epochs,
                learning_rate=self.learning_rate,
                optimizer=self.optimizer,
                shuffle=self.shuffle,
                seed=seed,
                validation_fraction=fraction,
                validation_split=self.validation_split,
                patience=self.patience,
                scale=self.scale,
                batch_size=self.batch_size,
            )
        except BaseException:
            if net is not held:
                net.release()
            raise
        _record_names(net, getattr(self, "feature_names_in_", None), class_names)
        self.network_ = net
        self.fit_report_ = report
        self.seed_ = seed
        self.n_outputs_ = outputs

    def _network_rows(self, X):
        check_is_fitted(self, "network_")
        X = _validate_data(self, X, reset=False, dtype=np.float64, order="C")
        return self.network_.predict_rows(X)

    def __getstate__(self):
        state = dict(super().__getstate__())  # may be __dict__ itself: never change it
        if state.get("network_") is not None:
            state["network_"] = _network_state(state["network_"])
        return state

    def __setstate__(self, state):
        held = state.get("network_")
        if held is not None and not isinstance(held, Network):
            state = dict(state, network_=_network_from_state(held))
        super().__setstate__(state)


_FITTED_DOC = """
    Parameters are oscnet-train's, with its defaults (module constants DEFAULT_*):
    ``hidden_layers`` ((units, activation) pairs), ``optimizer`` ("gd", "adagrad", "adam",
    "momentum"), ``learning_rate``, ``epochs`` (at most; early stopping usually ends the fit
    sooner), ``batch_size`` (rows per step), ``validation_fraction`` (of the rows held out to
    choose the epoch whose weights are kept; a data set too small to hold out one row is fitted
    on all its rows), ``validation_split`` ("random" or "tail"), ``patience`` (epochs without a
    better validation loss before the fit stops; 0 never), ``scale`` ("minmax", "standard",
    "none"), ``shuffle`` (a new order of the rows every epoch), ``random_state`` (an int from 0
    to 2**32 - 1 seeds the network and the fit, which then repeats bit for bit; None or a numpy
    RandomState draws a seed) and ``warm_start`` (a new fit goes on from the fitted network's
    weights when its shape is the same). They are checked by ``fit``, not when set.

    Fitted attributes: ``network_`` (the oscnet.Network), ``fit_report_`` (its FitReport),
    ``seed_`` (the seed of the fit: random_state=seed_ repeats a fresh fit), ``n_outputs_`` (the
    network's outputs), ``n_features_in_`` and, for a DataFrame, ``feature_names_in_``.
    The network records a DataFrame's column names and the classes' labels, so that its model
    file (``network_.save``) names them as oscnet-train's do.
    Pickling keeps the fitted network as the library's model text (its layers, loss and
    weights) and its seed, so that the unpickled estimator predicts the same bits; not the
    update rule's state: a warm start after unpickling begins that afresh.
"""


class OscnetRegressor(RegressorMixin, _OscnetEstimator):
    __doc__ = (
        """A regressor: a network of the squared-error loss fitted on X and y (1-D or 2-D, one
    output per column); ``predict`` gives y's dimensionality back.
"""
        + _FITTED_DOC
    )

    def fit(self, X, y):
        X, y = _validate_data(
            self, X, y, multi_output=True, y_numeric=True, dtype=np.float64, order="C"
        )
        y = np.asarray(y, dtype=np.float64)
        self._fit_network(X, np.ascontiguousarray(y.reshape(len(y), -1)), "squared_error")
        self._y_ndim = y.ndim
        return self

    def predict(self, X):
        """The network's outputs for the rows of X: 1-D when fitted on a 1-D y, else 2-D."""
        outputs = self._network_rows(X)
        return outputs[:, 0] if self._y_ndim == 1 else outputs

    # Not a check skipped: says that 2-D targets are fitted, one output each, so that the
    # multi-output checks run.
    def _more_tags(self):
        return {"multioutput": True}

    def __sklearn_tags__(self):  # scikit-learn 1.6 and later
        tags = super().__sklearn_tags__()
        tags.target_tags.multi_output = True
        return tags


class OscnetClassifier(ClassifierMixin, _OscnetEstimator):
    __doc__ = (
        """A classifier: the labels (any kind: strings, ints...) one-hot encoded, fitted by a
    network of the softmax output and cross-entropy loss (one output per class); ``classes_``
    holds the labels, ``predict_proba`` the softmax's probabilities in their order.
"""
        + _FITTED_DOC
    )

    def fit(self, X, y):
        X, y = _validate_data(self, X, y, dtype=np.float64, order="C")
        check_classification_targets(y)
        classes, codes = np.unique(y, return_inverse=True)
        if len(classes) < 2:
            raise ValueError(
                f"{type(self).__name__} needs samples of at least 2 classes in the data, but "
                f"the data contains only one class: {classes[0]!r}"
            )
        one_hot = np.zeros((len(codes), len(classes)), dtype=np.float64)
        one_hot[np.arange(len(codes)), codes] = 1.0
        same = hasattr(self, "classes_") and np.array_equal(self.classes_, classes)
        self._fit_network(X, one_hot, "softmax", same_targets=same, class_names=classes)
        self.classes_ = classes
        return self

    def predict_proba(self, X):
        """The probability of each class (in the order of ``classes_``) for the rows of X."""
        return self._network_rows(X)

    def predict(self, X):
        """The most probable class of each row of X."""
        probabilities = self.predict_proba(X)  # first: it raises NotFittedError before a fit
        return self.classes_[np.argmax(probabilities, axis=1)]
