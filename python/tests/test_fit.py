"""Network.fit: training on a whole data set in one library call, its options, report, progress
callable and failures, against oscnet_fit called directly."""

import ctypes
import math
import sys
import unittest

from oscnet import _library

from .support import LibraryTestCase, address, bits, oscnet, raw

try:
    import numpy
except ImportError:
    numpy = None
    print(f"numpy fit tests skipped: numpy is not installed for {sys.executable}", file=sys.stderr)

needs_numpy = unittest.skipIf(numpy is None, "numpy is not installed")

# 260 rows of a plane far from [-1, 1]: the targets run from about 330 to 760.
ROWS = [[(i % 20) / 2.0, ((i * 7) % 13) - 6.0] for i in range(260)]


def plane(row):
    return 400.0 + 30.0 * row[0] - 12.0 * row[1]


TARGETS = [plane(row) for row in ROWS]

# Rows for three classes around three centres, with their one-hot targets.
CENTRES = [(-2.0, 0.0), (2.0, 1.0), (0.0, -3.0)]
CLASS_ROWS = [
    [CENTRES[i % 3][0] + 0.3 * math.sin(i), CENTRES[i % 3][1] + 0.3 * math.cos(1.7 * i)]
    for i in range(150)
]
ONE_HOT = [[1.0 if k == i % 3 else 0.0 for k in range(3)] for i in range(150)]

# Every option, and the text of the library that says the same.
EVERY_OPTION = dict(
    epochs=7,
    learning_rate=0.005,
    optimizer="momentum",
    shuffle=True,
    seed=11,
    validation_fraction=0.25,
    validation_split="random",
    patience=3,
    scale="standard",
    iterations=2,
    batch_size=3,
)
EVERY_OPTION_TEXT = (
    b"epochs=7 learning_rate=0.005 optimizer=momentum shuffle=true seed=11 "
    b"validation_fraction=0.25 validation_split=random patience=3 scale=standard iterations=2 "
    b"batch_size=3"
)


def mean_squared_error(net, rows, targets):
    outputs = net.predict_rows(rows)
    return math.fsum((o[0] - t) ** 2 for o, t in zip(outputs, targets)) / len(rows)


def doubles(values):
    return (ctypes.c_double * len(values))(*values)


class FitTestCase(LibraryTestCase):
    def network(self, inputs=2, outputs=1, layers=((8, "tanh"),), seed=3, loss="squared_error"):
        net = oscnet.Network().build(inputs, outputs, list(layers), seed=seed, loss=loss)
        self.addCleanup(net.release)
        return net

    def count_fits(self):
        """The package's calls of oscnet_fit, each noted with its options text."""
        calls = []
        real = self.library.oscnet_fit

        def noted(*arguments):
            calls.append(arguments)
            return real(*arguments)

        self.library.oscnet_fit = noted
        return calls


class LearningTest(FitTestCase):
    def test_learns_a_plane_in_the_datas_own_units(self):
        net = self.network()
        report = net.fit(
            ROWS, TARGETS, epochs=300, learning_rate=0.05, validation_split="tail", seed=5
        )
        # Targets span about 430; predictions are within a fraction of a unit.
        self.assertLess(math.sqrt(mean_squared_error(net, ROWS, TARGETS)), 0.5)
        # The validation loss is the tail rows' squared error of predict, in the data's units.
        tail = len(ROWS) - report.validation_rows
        self.assertAlmostEqual(
            report.validation_loss / mean_squared_error(net, ROWS[tail:], TARGETS[tail:]),
            1.0,
            delta=1e-9,
        )
        self.assertIsInstance(report, oscnet.FitReport)
        self.assertEqual(net.last_fit, report)

    def test_a_second_fit_goes_on_from_the_first(self):
        net = self.network()
        first = net.fit(ROWS, TARGETS, epochs=20, learning_rate=0.05, validation_fraction=0)
        second = net.fit(ROWS, TARGETS, epochs=20, learning_rate=0.05, validation_fraction=0)
        self.assertLess(second.training_loss, first.training_loss / 4)

    def test_softmax_networks_fit_one_hot_targets(self):
        net = self.network(outputs=3, loss="softmax")
        report = net.fit(
            CLASS_ROWS, ONE_HOT, epochs=60, learning_rate=0.05, optimizer="adam",
            validation_split="tail", seed=2,
        )
        outputs = net.predict_rows(CLASS_ROWS)
        right = sum(o.index(max(o)) == i % 3 for i, o in enumerate(outputs))
        self.assertEqual(right, len(CLASS_ROWS))
        for probabilities in outputs:
            self.assertAlmostEqual(math.fsum(probabilities), 1.0, delta=1e-12)
        # One-hot targets are never scaled: the validation loss is the mean cross-entropy.
        tail = len(CLASS_ROWS) - report.validation_rows
        entropy = math.fsum(
            -math.log(o[i % 3]) for i, o in enumerate(outputs) if i >= tail
        ) / report.validation_rows
        self.assertAlmostEqual(report.validation_loss / entropy, 1.0, delta=1e-9)


class RepeatTest(FitTestCase):
    def test_the_same_seeds_repeat_a_fit_bit_for_bit(self):
        layers = [(6, "lee"), (4, "tanh")]
        first, second, other = (self.network(layers=layers, seed=9) for _ in range(3))
        reports = [
            net.fit(ROWS, TARGETS, epochs=15, learning_rate=0.01, seed=seed, optimizer="adam")
            for net, seed in ((first, 4), (second, 4), (other, 5))
        ]
        self.assertBitsEqual(first.get_params(), second.get_params())
        self.assertEqual(reports[0], reports[1])
        # Another seed draws other validation rows and another order: other weights.
        self.assertNotEqual(bits(first.get_params()), bits(other.get_params()))

    def test_the_package_passes_the_options_as_oscnet_fit_reads_them(self):
        layers = [(6, "lee"), (4, "tanh")]
        package, direct = self.network(layers=layers, seed=6), self.network(layers=layers, seed=6)
        calls = self.count_fits()
        report = package.fit(ROWS, TARGETS, **EVERY_OPTION)
        self.assertEqual(calls[0][4], EVERY_OPTION_TEXT)

        flat = [value for row in ROWS for value in row]
        status = raw().oscnet_fit(
            direct._handle.pointer, doubles(flat), doubles(TARGETS), len(ROWS),
            EVERY_OPTION_TEXT, _library.PROGRESS(), None,
        )
        self.assertEqual(status, _library.OK)
        self.assertBitsEqual(package.get_params(), direct.get_params())
        expected = _library.FitReportStruct()
        raw().oscnet_fit_report_of(direct._handle.pointer, ctypes.byref(expected))
        self.assertEqual(
            (report.epochs, report.best_epoch, report.training_rows, report.validation_rows),
            (
                expected.epochs, expected.best_epoch,
                expected.training_rows, expected.validation_rows,
            ),
        )
        self.assertBitsEqual(
            [report.training_loss, report.validation_loss],
            [expected.training_loss, expected.validation_loss],
        )
        # The code comes by its name.
        names = {_library.FIT_COMPLETED: "completed", _library.FIT_EARLY_STOP: "early_stop",
                 _library.FIT_STOPPED: "stopped"}
        self.assertEqual(report.stopped, names[expected.stopped])

    def test_rule_codes_and_real_numbers_are_written_as_the_library_reads_them(self):
        net = self.network()
        calls = self.count_fits()
        net.fit(ROWS[:20], TARGETS[:20], epochs=1, optimizer=oscnet.OPTIMIZERS["adam"],
                learning_rate=1e-5, validation_fraction=0.1, shuffle=False)
        self.assertEqual(
            calls[0][4],
            b"epochs=1 learning_rate=1e-05 optimizer=adam shuffle=false validation_fraction=0.1",
        )
        net.fit(ROWS[:20], TARGETS[:20])
        self.assertEqual(calls[1][4], b"")


class ReportTest(FitTestCase):
    def test_without_validation_rows_every_epoch_runs_and_the_last_is_kept(self):
        net = self.network()
        self.assertIsNone(net.last_fit)
        # At a rate of 0 the drawn weights stay as they are on the scaled rows: the loss is that
        # of the network the fit leaves, in the data's units.
        report = net.fit(ROWS, TARGETS, epochs=3, learning_rate=0.0, validation_fraction=0)
        self.assertEqual(report.epochs, 3)
        self.assertEqual(report.best_epoch, 0)
        self.assertEqual(report.stopped, "completed")
        self.assertEqual((report.training_rows, report.validation_rows), (len(ROWS), 0))
        self.assertTrue(math.isnan(report.validation_loss))
        after = mean_squared_error(net, ROWS, TARGETS)
        self.assertAlmostEqual(report.training_loss / after, 1.0, delta=1e-9)
        self.assertEqual(net.last_fit, report)

    def test_patience_stops_a_fit_that_does_not_improve(self):
        net = self.network()
        report = net.fit(ROWS, TARGETS, epochs=50, learning_rate=0.0, patience=4)
        self.assertEqual((report.epochs, report.best_epoch, report.stopped), (5, 1, "early_stop"))
        self.assertEqual((report.training_rows, report.validation_rows), (208, 52))
        self.assertGreater(report.validation_loss, 1000.0)

    def test_no_epochs_change_nothing(self):
        net = self.network()
        before = net.get_params()
        report = net.fit(ROWS, TARGETS, epochs=0)
        self.assertEqual(report.epochs, 0)
        self.assertBitsEqual(net.get_params(), before)

    def test_a_new_build_forgets_the_last_fit(self):
        net = self.network()
        net.fit(ROWS, TARGETS, epochs=1)
        self.assertIsNotNone(net.last_fit)
        net.build(2, 1, [(8, "tanh")], seed=3)
        self.assertIsNone(net.last_fit)


class ProgressTest(FitTestCase):
    STEP_ROWS = [[i / 9000.0] for i in range(9000)]
    STEP_TARGETS = [3.0 * row[0] for row in STEP_ROWS]

    def fit(self, net, epochs, progress, **options):
        return net.fit(
            self.STEP_ROWS, self.STEP_TARGETS, epochs=epochs, learning_rate=0.01, validation_fraction=0,
            progress=progress, **options,
        )

    def test_progress_hears_every_epoch_and_every_4096_rows(self):
        net = self.network(inputs=1, layers=[(2, "tanh")])
        heard = []
        report = self.fit(net, 4, lambda *arguments: heard.append(arguments))
        self.assertEqual(
            [(epoch, rows) for epoch, rows, _, _ in heard],
            [(epoch, rows) for epoch in range(1, 5) for rows in (4096, 8192, 9000)],
        )
        for epoch, rows, training_loss, validation_loss in heard:
            self.assertTrue(math.isnan(validation_loss))
            self.assertTrue(math.isfinite(training_loss))
        self.assertEqual(heard[-1][2], report.training_loss)

    def test_a_truthy_return_stops_the_fit_with_its_weights(self):
        stopped = self.network(inputs=1, layers=[(2, "tanh")])
        whole = self.network(inputs=1, layers=[(2, "tanh")])
        # Any truthy value stops it.
        report = self.fit(
            stopped, 100, lambda epoch, rows, *_: "stop" if (epoch, rows) == (3, 9000) else 0
        )
        self.assertEqual((report.epochs, report.stopped), (3, "stopped"))
        # What three whole epochs leave, bit for bit.
        self.fit(whole, 3, None)
        self.assertBitsEqual(stopped.get_params(), whole.get_params())

    def test_a_stop_within_an_epoch_reports_the_rows_done(self):
        net = self.network(inputs=1, layers=[(2, "tanh")])
        heard = []

        def stop_in_epoch_two(epoch, rows, loss, _):
            heard.append(loss)
            return epoch == 2 and rows == 4096

        report = self.fit(net, 100, stop_in_epoch_two)
        self.assertEqual((report.epochs, report.stopped), (2, "stopped"))
        self.assertEqual(report.training_loss, heard[-1])
        self.assertEqual(len(heard), 4)

    def test_an_exception_in_progress_is_raised_after_the_fit_stops(self):
        class Refusal(Exception):
            pass

        for error in (Refusal("no more"), KeyboardInterrupt()):
            with self.subTest(error=type(error).__name__):
                net = self.network(inputs=1, layers=[(2, "tanh")])
                before = net.get_params()
                heard = []

                def raise_in_epoch_two(epoch, rows, *_):
                    heard.append((epoch, rows))
                    if epoch == 2:
                        raise error

                with self.assertRaises(type(error)) as caught:
                    self.fit(net, 100, raise_in_epoch_two)
                self.assertIs(caught.exception, error)
                self.assertEqual(heard[-1], (2, 4096))  # never called again
                self.assertEqual((net.last_fit.epochs, net.last_fit.stopped), (2, "stopped"))
                self.assertNotEqual(net.get_params(), before)
                net.predict([0.5])  # free again

    def test_progress_may_read_the_network_but_not_change_it(self):
        net = self.network(inputs=1, layers=[(2, "tanh")])
        seen, refused = [], {}
        changes = {
            "train": lambda: net.train([0.5], [1.0]),
            "set_params": lambda: net.set_params(seen[-1]),
            "reset_optimizer": net.reset_optimizer,
            "set_loss": lambda: net.set_loss("squared_error"),
            "predict": lambda: net.predict([0.5]),
            "predict_rows": lambda: net.predict_rows([[0.5]]),
            "fit": lambda: net.fit([[0.5]], [1.0]),
            "build": lambda: net.build(1, 1, [(2, "tanh")]),
            "release": net.release,
        }

        def read_and_try_changes(epoch, rows, *_):
            seen.append(net.get_params())
            if rows == 9000 and epoch == 2:
                for name, change in changes.items():
                    try:
                        change()
                    except oscnet.OscnetError as error:
                        refused[name] = str(error)

        self.fit(net, 2, read_and_try_changes)
        self.assertEqual(set(refused), set(changes))
        self.assertIn("progress callable of fit()", refused["release"])
        # What the last call read is what the fit left.
        self.assertTrue(net.built)
        self.assertBitsEqual(seen[-1], net.get_params())
        self.assertNotEqual(bits(seen[0]), bits(seen[-1]))

    def test_progress_must_be_callable(self):
        net = self.network()
        calls = self.count_fits()
        with self.assertRaisesRegex(TypeError, "progress must be callable"):
            net.fit(ROWS, TARGETS, progress=1)
        self.assertEqual(calls, [])


class RefusalTest(FitTestCase):
    def assertRefusedBeforeTheLibrary(self, error, x, y, **options):
        calls = self.count_fits()
        with self.assertRaises(error) as caught:
            self.net.fit(x, y, **options)
        self.assertEqual(calls, [])
        return caught.exception

    def setUp(self):
        super().setUp()
        self.net = self.network()

    def test_options_of_the_wrong_type(self):
        wrong = {
            "epochs": 1.5,
            "patience": True,
            "seed": "7",
            "iterations": [3],
            "learning_rate": "0.1",
            "validation_fraction": True,
            "shuffle": 1,
            "optimizer": 1.0,
            "scale": 3,
            "validation_split": b"tail",
        }
        for name, value in wrong.items():
            with self.subTest(name=name):
                message = str(self.assertRefusedBeforeTheLibrary(
                    TypeError, ROWS, TARGETS, **{name: value}
                ))
                self.assertIn(name, message)
        with self.assertRaisesRegex(TypeError, "unexpected keyword argument 'epoch'"):
            self.net.fit(ROWS, TARGETS, epoch=3)
        self.assertRefusedBeforeTheLibrary(ValueError, ROWS, TARGETS, optimizer="gd epochs=1")
        self.assertRefusedBeforeTheLibrary(ValueError, ROWS, TARGETS, optimizer=99)

    def test_values_the_library_refuses_raise_its_message_and_change_nothing(self):
        before = self.net.get_params()
        refused = {
            "epochs": (-1, "option epochs must be a whole number from 0 to 2147483647, not '-1'"),
            "iterations": (0, "option iterations must be"),
            "seed": (2**32, "option seed must be"),
            "learning_rate": (math.inf, "option learning_rate must be a finite number"),
            "validation_fraction": (1.0, "option validation_fraction must be"),
            "optimizer": ("sgd", "(the rules are gd, adagrad, adam, momentum"),
            "scale": ("log", "option scale must be minmax, standard or none"),
            "validation_split": ("middle", "option validation_split must be random or tail"),
        }
        for name, (value, message) in refused.items():
            with self.subTest(name=name):
                with self.assertRaises(ValueError) as caught:
                    self.net.fit(ROWS, TARGETS, **{name: value})
                self.assertTrue(str(caught.exception).startswith("oscnet_fit: "))
                self.assertIn(message, str(caught.exception))
        with self.assertRaisesRegex(ValueError, "too few to hold out"):
            self.net.fit(ROWS[:2], TARGETS[:2], validation_fraction=0.1)
        self.assertBitsEqual(self.net.get_params(), before)
        self.assertIsNone(self.net.last_fit)

    def test_rows_that_do_not_match_are_refused_before_the_library_is_called(self):
        mismatches = {
            "more targets": (ROWS, TARGETS + [1.0], ValueError),
            "fewer targets": (ROWS, TARGETS[:-1], ValueError),
            "a short row": (ROWS[:-1] + [[1.0]], TARGETS, ValueError),
            "a long target row": (ROWS, [[t, 0.0] for t in TARGETS], ValueError),
            "no rows": ([], [], ValueError),
            "rows of text": ("ab", TARGETS, TypeError),
            "a number for rows": (ROWS, 3.0, TypeError),
        }
        for kind, (x, y, error) in mismatches.items():
            with self.subTest(kind):
                self.assertRefusedBeforeTheLibrary(error, x, y)

    def test_flat_targets_need_a_network_of_one_output(self):
        net = self.network(outputs=2)
        self.net = net
        message = str(self.assertRefusedBeforeTheLibrary(ValueError, ROWS, TARGETS))
        self.assertIn("2 outputs", message)

    def test_a_diverging_fit_raises_and_keeps_the_weights(self):
        net = self.net
        net.fit(ROWS, TARGETS, epochs=2)
        kept = net.get_params()
        report = net.last_fit
        with self.assertRaises(oscnet.DivergedError) as caught:
            net.fit(ROWS, TARGETS, epochs=50, learning_rate=1e6, scale="none")
        self.assertIsInstance(caught.exception, oscnet.OscnetError)
        self.assertRegex(str(caught.exception), r"^oscnet_fit: training diverged: ")
        self.assertBitsEqual(net.get_params(), kept)
        self.assertIs(net.last_fit, report)
        net.fit(ROWS, TARGETS, epochs=1)  # and it fits again

    def test_memory_running_out_raises_oscnet_error(self):
        self.library.oscnet_fit = lambda *arguments: _library.ERROR_MEMORY
        with self.assertRaises(oscnet.OscnetError) as caught:
            self.net.fit(ROWS, TARGETS)
        self.assertNotIsInstance(caught.exception, oscnet.DivergedError)


@needs_numpy
class ArrayFitTest(FitTestCase):
    def test_arrays_are_passed_without_a_copy_and_fit_as_lists_do(self):
        x = numpy.array(ROWS)
        y = numpy.array(TARGETS)
        calls = self.count_fits()
        from_arrays, from_lists = self.network(), self.network()
        from_arrays.fit(x, y, epochs=5)
        self.assertEqual(
            (address(calls[0][1]), address(calls[0][2])), (x.ctypes.data, y.ctypes.data)
        )
        from_lists.fit(ROWS, TARGETS, epochs=5)
        self.assertBitsEqual(from_arrays.get_params(), from_lists.get_params())

    def test_other_arrays_are_converted(self):
        expected = self.network()
        expected.fit(ROWS, TARGETS, epochs=5)
        shapes = {
            "Fortran order": (numpy.asfortranarray(ROWS), numpy.array(TARGETS)[:, None]),
            "ints and a strided column": (
                numpy.array(ROWS) * 1, numpy.array([TARGETS, TARGETS]).T[:, 1]
            ),
        }
        for kind, (x, y) in shapes.items():
            with self.subTest(kind):
                net = self.network()
                net.fit(x, y, epochs=5)
                self.assertBitsEqual(net.get_params(), expected.get_params())

    def test_arrays_of_the_wrong_shape_are_refused_before_the_library_is_called(self):
        net = self.network(outputs=2)
        calls = self.count_fits()
        wrong = {
            "flat inputs": (numpy.zeros(10), numpy.zeros((10, 2))),
            "flat targets for two outputs": (numpy.zeros((10, 2)), numpy.zeros(10)),
            "three inputs": (numpy.zeros((10, 3)), numpy.zeros((10, 2))),
            "rows apart": (numpy.zeros((10, 2)), numpy.zeros((9, 2))),
            "targets of three dimensions": (numpy.zeros((10, 2)), numpy.zeros((10, 2, 1))),
        }
        for kind, (x, y) in wrong.items():
            with self.subTest(kind), self.assertRaises(ValueError):
                net.fit(x, y)
        self.assertEqual(calls, [])


if __name__ == "__main__":
    unittest.main()
