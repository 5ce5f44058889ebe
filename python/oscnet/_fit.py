"""What Network.fit needs around oscnet_fit: its options as the library's text, its report, the
progress callback that the package always passes, and Ctrl-C while the fit runs."""

import dataclasses
import numbers
import operator
import signal
import threading

from ._library import FIT_COMPLETED, FIT_EARLY_STOP, FIT_STOPPED, OscnetError

__all__ = ["DivergedError", "FitReport", "options_text", "FitCall", "SigintGuard"]


class DivergedError(OscnetError):
    """oscnet_fit found the loss diverged (not a number, infinite, or a millionfold growth); the
    network keeps the weights it had before the fit."""


DivergedError.__module__ = "oscnet"  # exported there

# oscnet_fit_report's `stopped` codes by name; a code the library adds later stays an int.
_STOPPED = {FIT_COMPLETED: "completed", FIT_EARLY_STOP: "early_stop", FIT_STOPPED: "stopped"}


@dataclasses.dataclass(frozen=True)
class FitReport:
    """What a fit did.

    ``epochs``: epochs run (the last one in part when the fit was stopped). ``best_epoch``: the
    epoch whose weights the network kept, 0 without validation rows (then the last epoch's).
    ``training_loss``, ``validation_loss``: that epoch's mean losses in the data's own units
    (validation NaN without validation rows). ``stopped``: ``"completed"`` (every epoch ran),
    ``"early_stop"`` (``patience`` epochs without a better validation loss) or ``"stopped"``
    (by ``progress`` or Ctrl-C). ``training_rows``, ``validation_rows``: how the rows were split.
    """

    epochs: int
    best_epoch: int
    training_loss: float
    validation_loss: float
    stopped: str
    training_rows: int
    validation_rows: int

    @classmethod
    def of(cls, struct):
        return cls(
            epochs=struct.epochs,
            best_epoch=struct.best_epoch,
            training_loss=struct.training_loss,
            validation_loss=struct.validation_loss,
            stopped=_STOPPED.get(struct.stopped, struct.stopped),
            training_rows=struct.training_rows,
            validation_rows=struct.validation_rows,
        )


FitReport.__module__ = "oscnet"


def _whole(name, value):
    if isinstance(value, bool):
        raise TypeError(f"fit() option {name} must be an int, not bool")
    try:
        return str(operator.index(value))
    except TypeError:
        raise TypeError(f"fit() option {name} must be an int, not {type(value).__name__}") from None


def _real(name, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"fit() option {name} must be a real number, not {type(value).__name__}")
    try:
        value = float(value)
    except OverflowError:
        raise ValueError(f"fit() option {name} is too large for a float: {value}") from None
    # repr is the shortest text that reads back as the same double, and the library reads it so.
    return repr(value)


def _switch(name, value):
    if not isinstance(value, bool):
        raise TypeError(f"fit() option {name} must be a bool, not {type(value).__name__}")
    return "true" if value else "false"


# The library splits its text at these; a value holding one would smuggle in another option.
_SEPARATORS = frozenset(" \t\n\r\0")


def _word(name, value):
    if not isinstance(value, str):
        raise TypeError(f"fit() option {name} must be a str, not {type(value).__name__}")
    if _SEPARATORS.intersection(value):
        raise ValueError(f"fit() option {name} must be one word, got {value!r}")
    return value


# The options in the library's order, each with how it is checked and written.
_KINDS = {
    "epochs": _whole,
    "learning_rate": _real,
    "optimizer": _word,
    "shuffle": _switch,
    "seed": _whole,
    "validation_fraction": _real,
    "validation_split": _word,
    "patience": _whole,
    "scale": _word,
    "iterations": _whole,
    "batch_size": _whole,
}


def options_text(options, optimizers):
    """The name=value text of oscnet_fit for ``options`` (name -> value; None leaves the
    library's default). ``optimizers``, the library's table of rules, turns a rule's code into
    its name. Values are checked for type only: the library judges their range and names."""
    pairs = []
    for name, value in options.items():
        if value is None:
            continue
        if name == "optimizer" and not isinstance(value, str):
            value = optimizers.names[optimizers.code(value, "fit() option optimizer")]
        pairs.append(f"{name}={_KINDS[name](name, value)}")
    return " ".join(pairs)


class FitCall:
    """The progress callback of one fit and what it must hand back once oscnet_fit returns.

    ctypes cannot let an exception out of a callback (it prints it and returns 0, so the fit
    would go on): the first one raised here, by ``progress`` or by the SIGINT handler, is kept
    in ``raised``, and the callback then returns 1 so that the fit stops."""

    def __init__(self, progress):
        self.progress = progress
        self.raised = None

    def keep(self, error):
        if self.raised is None:
            self.raised = error

    def __call__(self, _user, epoch, rows_done, training_loss, validation_loss):
        try:
            if self.raised is None and self.progress is not None:
                if self.progress(epoch, rows_done, training_loss, validation_loss):
                    return 1
        except BaseException as error:  # KeyboardInterrupt and SystemExit too: raised later
            self.keep(error)
        return 0 if self.raised is None else 1

    def reraise(self):
        error, self.raised = self.raised, None
        if error is not None:
            raise error


class SigintGuard:
    """Runs the SIGINT handler (KeyboardInterrupt's) so that what it raises stops the fit.

    Python runs a signal's handler on the main thread at the next bytecode it executes; during a
    fit that is the callback's first line, before any ``try`` there could catch what it raises,
    and ctypes would swallow the KeyboardInterrupt. While the fit runs on the main thread, the
    handler is wrapped so that its exception goes to the FitCall instead, and is raised after
    oscnet_fit returns. Elsewhere (another thread, an ignored or default signal) nothing
    changes."""

    def __init__(self, call):
        self._call = call
        self._installed = None  # the handler to put back
        self._handler = None  # the one to run

    def __enter__(self):
        if threading.current_thread() is not threading.main_thread():
            return self  # signals are handled on the main thread only
        installed = signal.getsignal(signal.SIGINT)
        handler = installed
        if isinstance(getattr(handler, "__self__", None), SigintGuard):
            # A fit inside another fit's callback: run the real handler, so that this fit stops
            # and the exception reaches the outer callback once it is raised here.
            handler = handler.__self__._handler
        if not callable(handler):
            return self  # SIG_IGN, SIG_DFL, or one installed outside Python
        self._installed, self._handler = installed, handler
        signal.signal(signal.SIGINT, self._on_sigint)
        return self

    def _on_sigint(self, signum, frame):
        try:
            self._handler(signum, frame)
        except BaseException as error:
            self._call.keep(error)

    def __exit__(self, *exc_info):
        if self._installed is not None:
            signal.signal(signal.SIGINT, self._installed)
        return False
