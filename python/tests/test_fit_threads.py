"""fit with threads and signals: Ctrl-C stops a fit and keeps its weights, SIGINT's handler is
put back, fits run on any thread, and a fit holds its Network's lock to its end."""

import os
import signal
import subprocess
import sys
import threading
import unittest

from .support import LibraryTestCase, bits, child_environment, oscnet

# Only guards against a hang: every wait below ends on an event, whatever the load.
TIMEOUT = 300.0

ROWS = [[(i % 50) / 10.0, (i % 7) - 3.0] for i in range(5000)]
TARGETS = [100.0 + 3.0 * x - 2.0 * z for x, z in ROWS]

# A plane of 260 rows, 52 of them held out for validation.
FIT_ROWS = [[(i % 20) / 2.0, ((i * 7) % 13) - 6.0] for i in range(260)]
FIT_TARGETS = [400.0 + 30.0 * x - 12.0 * z for x, z in FIT_ROWS]

# A child that fits for years (2^31 - 1 epochs) and reports how it ends. With "quiet" it passes
# no progress callable and says "fitting" as it calls oscnet_fit. With "progress" its callable
# says it on its first call, with SIGINT blocked, and once the parent's signal is pending hands
# it to a thread that can run only when the callback has returned the GIL: the signal then
# comes while the library runs, and Python runs its handler as the next callback starts.
FIT_FOR_YEARS = """
import _thread, math, signal, sys
# A child of a process that ignores Ctrl-C (a background job) would inherit that.
signal.signal(signal.SIGINT, signal.default_int_handler)
import oscnet
from oscnet import network
real = network.load_library()

class Announcing:
    def __getattr__(self, name):
        return getattr(real, name)

    def oscnet_fit(self, *arguments):
        print("fitting", flush=True)
        return real.oscnet_fit(*arguments)

heard = []

def take_the_signal():
    signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal.SIGINT])

def progress(*arguments):
    if not heard:
        signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGINT])
        print("fitting", flush=True)
        while signal.SIGINT not in signal.sigpending():
            pass
        _thread.start_new_thread(take_the_signal, ())
    heard.append(arguments)

sys.setswitchinterval(100.0)  # the GIL changes hands only where a thread gives it up
quiet = sys.argv[1] == "quiet"
if quiet:
    network.load_library = lambda: Announcing()
rows = [[(i % 50) / 10.0, (i % 7) - 3.0] for i in range(5000)]
targets = [100.0 + 3.0 * x - 2.0 * z for x, z in rows]
net = oscnet.Network().build(2, 1, [(16, "tanh"), (8, "tanh")], seed=5)
before = net.get_params()
try:
    net.fit(rows, targets, epochs=2**31 - 1, validation_fraction=0,
            progress=None if quiet else progress)
    print("finished")
except KeyboardInterrupt:
    report = net.last_fit
    changed = net.get_params() != before
    usable = all(math.isfinite(value) for value in net.predict_rows(rows[:100])[0])
    handler = signal.getsignal(signal.SIGINT) is signal.default_int_handler
    print(f"interrupted: {report.stopped}, weights changed {changed}, usable {usable}, "
          f"handler back {handler}")
"""


class CtrlCTest(unittest.TestCase):
    def interrupt(self, mode):
        child = subprocess.Popen(
            [sys.executable, "-c", FIT_FOR_YEARS, mode],
            env=child_environment(),
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        self.addCleanup(child.stderr.close)
        self.addCleanup(child.stdout.close)
        watchdog = threading.Timer(TIMEOUT * 2, child.kill)  # if it never starts the fit
        watchdog.start()
        self.addCleanup(watchdog.cancel)
        announced = child.stdout.readline()
        if announced != "fitting\n":
            child.kill()
            self.fail(f"the child did not start the fit: {announced!r} {child.stderr.read()}")
        child.send_signal(signal.SIGINT)
        try:
            # The fit stops within 4096 rows: the bound only guards a hang.
            output, errors = child.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            child.kill()
            child.communicate()
            self.fail(f"the fit did not stop within {TIMEOUT} s of Ctrl-C")
        self.assertEqual(child.returncode, 0, errors)
        # No "Exception ignored on calling ctypes callback function": nothing was lost.
        self.assertEqual(errors, "")
        self.assertEqual(
            output,
            "interrupted: stopped, weights changed True, usable True, handler back True\n",
        )

    @unittest.skipUnless(hasattr(signal, "SIGINT") and os.name == "posix", "needs POSIX signals")
    def test_ctrl_c_stops_a_fit_without_a_progress_callable(self):
        self.interrupt("quiet")

    @unittest.skipUnless(hasattr(signal, "SIGINT") and os.name == "posix", "needs POSIX signals")
    def test_ctrl_c_stops_a_fit_between_calls_of_its_progress_callable(self):
        self.interrupt("progress")


class CtrlCKeepsTheBestTest(LibraryTestCase):
    """Ctrl-C in a fit with validation rows keeps the weights of the best validation epoch, not
    the last one's. The signal is raised by the progress callable itself, so Python runs its
    handler in that same call: no waiting on another process."""

    # At this rate the validation loss bounces: epoch 3 is the best of the first six.
    OPTIONS = dict(learning_rate=0.05, optimizer="gd", patience=0)

    def network(self):
        net = oscnet.Network().build(2, 1, [(8, "tanh")], seed=3)
        self.addCleanup(net.release)
        return net

    @unittest.skipUnless(hasattr(signal, "raise_signal"), "needs signal.raise_signal")
    def test_ctrl_c_keeps_the_best_validation_epochs_weights(self):
        # A fresh handler: one installed by a runner would not raise KeyboardInterrupt.
        installed = signal.signal(signal.SIGINT, signal.default_int_handler)
        self.addCleanup(signal.signal, signal.SIGINT, installed)
        validation_losses = []

        def ctrl_c_after_epoch_six(epoch, _rows, _training_loss, validation_loss):
            validation_losses.append(validation_loss)
            if epoch == 6:
                signal.raise_signal(signal.SIGINT)

        interrupted = self.network()
        with self.assertRaises(KeyboardInterrupt):
            interrupted.fit(FIT_ROWS, FIT_TARGETS, epochs=100, progress=ctrl_c_after_epoch_six,
                            **self.OPTIONS)
        report = interrupted.last_fit
        self.assertEqual((report.epochs, report.best_epoch, report.stopped), (6, 3, "stopped"))
        self.assertEqual(len(validation_losses), 6)  # never called after the signal
        self.assertEqual(min(validation_losses), validation_losses[2])
        self.assertLess(validation_losses[2], validation_losses[5])
        self.assertEqual(report.validation_loss, validation_losses[2])
        # The same rows, order and steps for three epochs leave the weights Ctrl-C kept.
        three_epochs = self.network()
        report = three_epochs.fit(FIT_ROWS, FIT_TARGETS, epochs=3, **self.OPTIONS)
        self.assertEqual(report.best_epoch, 3)
        self.assertEqual(bits(interrupted.get_params()), bits(three_epochs.get_params()))
        self.assertIs(signal.getsignal(signal.SIGINT), signal.default_int_handler)


class FitThreadTest(LibraryTestCase):
    def network(self, seed=4):
        net = oscnet.Network().build(2, 1, [(8, "tanh")], seed=seed)
        self.addCleanup(net.release)
        return net

    def test_sigints_handler_is_wrapped_during_a_fit_on_the_main_thread_and_put_back(self):
        self.assertIs(threading.current_thread(), threading.main_thread())
        installed = signal.getsignal(signal.SIGINT)
        during = []

        def note_handler(*_):
            during.append(signal.getsignal(signal.SIGINT))
            raise LookupError("stop here")

        net = self.network()
        with self.assertRaises(LookupError):
            net.fit(ROWS, TARGETS, epochs=3, progress=note_handler)
        self.assertIsNot(during[0], installed)
        self.assertIs(signal.getsignal(signal.SIGINT), installed)

    def test_a_fit_inside_another_fits_progress_puts_the_handler_back(self):
        installed = signal.getsignal(signal.SIGINT)
        outer, inner = self.network(1), self.network(2)
        handlers = []

        def fit_inner(epoch, *_):
            if epoch == 1:
                handlers.append(signal.getsignal(signal.SIGINT))
                inner.fit(ROWS[:100], TARGETS[:100], epochs=2)
                handlers.append(signal.getsignal(signal.SIGINT))

        outer.fit(ROWS[:100], TARGETS[:100], epochs=2, progress=fit_inner)
        self.assertIs(handlers[0], handlers[1])
        self.assertIs(signal.getsignal(signal.SIGINT), installed)
        self.assertEqual(inner.last_fit.epochs, 2)

    def test_a_fit_on_another_thread_leaves_the_signal_alone_and_fits_alike(self):
        on_main, on_thread = self.network(), self.network()
        installed = signal.getsignal(signal.SIGINT)
        seen, failures = [], []

        def fit_on_thread():
            try:
                on_thread.fit(
                    ROWS, TARGETS, epochs=3,
                    progress=lambda *_: seen.append(signal.getsignal(signal.SIGINT)),
                )
            except BaseException as error:
                failures.append(error)

        worker = threading.Thread(target=fit_on_thread)
        worker.start()
        worker.join(TIMEOUT)
        self.assertFalse(worker.is_alive())
        self.assertEqual(failures, [])
        self.assertTrue(seen)
        self.assertTrue(all(handler is installed for handler in seen))
        on_main.fit(ROWS, TARGETS, epochs=3)
        self.assertEqual(bits(on_thread.get_params()), bits(on_main.get_params()))

    def test_other_threads_wait_for_the_whole_fit(self):
        net = self.network()
        got, waiting_seen, finished_early = [], [], []
        reader = threading.Thread(target=lambda: got.append(net.get_params()))

        def start_a_reader_then_watch_it(epoch, rows, *_):
            if not reader.is_alive() and not got:
                reader.start()
                # Until the reader blocks on the lock; Event.wait bounds each look, nothing more.
                pause = threading.Event()
                for _ in range(int(TIMEOUT / 0.01)):
                    if net._lock.waiting == 1:
                        break
                    pause.wait(0.01)
                waiting_seen.append(net._lock.waiting)
            elif got:
                finished_early.append((epoch, rows))

        net.fit(ROWS, TARGETS, epochs=4, validation_fraction=0, progress=start_a_reader_then_watch_it)
        reader.join(TIMEOUT)
        self.assertFalse(reader.is_alive())
        self.assertEqual(waiting_seen, [1])
        # Every later call of progress (two per epoch) found the reader still waiting, and what
        # it read is what the fit left.
        self.assertEqual(finished_early, [])
        self.assertEqual(bits(got[0]), bits(net.get_params()))


if __name__ == "__main__":
    unittest.main()
