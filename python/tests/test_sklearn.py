"""oscnet.sklearn: the estimators against scikit-learn's own checks, in its pipelines and searches,
and against Network.build and Network.fit called directly."""

import array
import copy
import pickle
import subprocess
import sys
import unittest
import warnings

from .support import LibraryTestCase, bits, child_environment, oscnet

try:
    import numpy
    import sklearn
    from sklearn.base import clone
    from sklearn.model_selection import GridSearchCV, KFold, cross_val_score
    from sklearn.pipeline import make_pipeline
    from sklearn.preprocessing import StandardScaler
    from sklearn.utils.estimator_checks import check_estimator

    from oscnet import sklearn as oscnet_sklearn
    from oscnet.sklearn import OscnetClassifier, OscnetRegressor
except ImportError as error:
    sklearn = None
    print(f"scikit-learn tests skipped: {error} (for {sys.executable})", file=sys.stderr)

try:
    import pandas
except ImportError:
    pandas = None

needs_sklearn = unittest.skipIf(sklearn is None, "numpy or scikit-learn is not installed")

# Short fits: these tests are about the contract, not about how well the defaults learn.
QUICK = dict(epochs=60, learning_rate=0.003, optimizer="adam", patience=0)


def regression_rows(rows=120, outputs=1, seed=0):
    """Rows of three inputs far from [-1, 1], and targets that are smooth functions of them."""
    generator = numpy.random.default_rng(seed)
    x = generator.uniform(-5, 5, size=(rows, 3)) + [0.0, 100.0, -50.0]
    y = numpy.stack(
        [10 + 3 * x[:, 0] - 0.2 * (k + 1) * x[:, 1] + numpy.sin(x[:, 2]) for k in range(outputs)],
        axis=1,
    )
    return x, (y[:, 0] if outputs == 1 else y)


def class_rows(labels, rows=120, seed=0):
    """Rows of two inputs around one centre for each label, and their labels."""
    generator = numpy.random.default_rng(seed)
    codes = numpy.arange(rows) % len(labels)
    centres = numpy.array([[3.0 * k, (-2.0) ** k] for k in range(len(labels))])
    x = centres[codes] + generator.normal(0, 0.4, size=(rows, 2))
    return x, numpy.array(labels)[codes]


@needs_sklearn
class CheckEstimatorTest(LibraryTestCase):
    """scikit-learn's own checks, with the default parameters (4000 epochs at most; early
    stopping on the validation rows ends the fits well before)."""

    def test_the_regressor_passes_check_estimator(self):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # the checks' own warnings, on purpose
            check_estimator(OscnetRegressor())

    def test_the_classifier_passes_check_estimator(self):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            check_estimator(OscnetClassifier())


@needs_sklearn
class DefaultsTest(unittest.TestCase):
    def test_the_defaults_are_the_module_constants(self):
        # So that re-tuning a constant changes the estimators' default with it.
        expected = dict(
            hidden_layers=oscnet_sklearn.DEFAULT_HIDDEN_LAYERS,
            optimizer=oscnet_sklearn.DEFAULT_OPTIMIZER,
            learning_rate=oscnet_sklearn.DEFAULT_LEARNING_RATE,
            epochs=oscnet_sklearn.DEFAULT_EPOCHS,
            batch_size=oscnet_sklearn.DEFAULT_BATCH_SIZE,
            validation_fraction=oscnet_sklearn.DEFAULT_VALIDATION_FRACTION,
            validation_split=oscnet_sklearn.DEFAULT_VALIDATION_SPLIT,
            patience=oscnet_sklearn.DEFAULT_PATIENCE,
            scale=oscnet_sklearn.DEFAULT_SCALE,
            shuffle=oscnet_sklearn.DEFAULT_SHUFFLE,
            random_state=None,
            warm_start=False,
        )
        for estimator in (OscnetRegressor(), OscnetClassifier()):
            with self.subTest(type(estimator).__name__):
                self.assertEqual(estimator.get_params(), expected)

    def test_parameters_are_stored_as_given_and_judged_by_fit(self):
        estimator = OscnetRegressor(learning_rate="fast", hidden_layers=[(4, "nope")])
        self.assertEqual(estimator.get_params()["learning_rate"], "fast")
        x, y = regression_rows(rows=20)
        with self.assertRaises(ValueError):
            estimator.fit(x, y)  # the activation
        with self.assertRaises(TypeError):
            estimator.set_params(hidden_layers=[(4, "tanh")]).fit(x, y)  # the learning rate


@needs_sklearn
class AgainstNetworkTest(LibraryTestCase):
    def test_every_parameter_reaches_build_and_fit(self):
        options = dict(
            optimizer="momentum",
            learning_rate=0.003,
            epochs=25,
            batch_size=4,
            validation_fraction=0.25,
            validation_split="tail",
            patience=7,
            scale="standard",
            shuffle=False,
        )
        layers = ((5, "relu"), (3, "sigmoid"))
        x, y = regression_rows(rows=90, outputs=2)
        estimator = OscnetRegressor(hidden_layers=layers, random_state=17, **options).fit(x, y)
        with oscnet.Network().build(3, 2, layers, seed=17) as net:
            report = net.fit(x, y, seed=17, **options)
            self.assertEqual(estimator.fit_report_, report)
            self.assertEqual(bits(estimator.network_.get_params()), bits(net.get_params()))
        self.assertEqual(estimator.network_.layers, layers)
        self.assertEqual(estimator.network_.seed, 17)
        self.assertEqual(estimator.seed_, 17)

    def test_the_classifier_fits_one_hot_rows_on_the_softmax(self):
        x, labels = class_rows([7, 3, 5], rows=60)
        estimator = OscnetClassifier(hidden_layers=((6, "tanh"),), random_state=2, **QUICK)
        estimator.fit(x, labels)
        self.assertEqual(estimator.classes_.tolist(), [3, 5, 7])
        one_hot = (labels[:, None] == numpy.array([3, 5, 7])).astype(float)
        with oscnet.Network().build(2, 3, [(6, "tanh")], seed=2, loss="softmax") as net:
            net.fit(x, one_hot, seed=2, **QUICK)
            self.assertEqual(bits(estimator.network_.get_params()), bits(net.get_params()))
        self.assertEqual(estimator.network_.loss, "softmax")
        self.assertEqual(estimator.n_outputs_, 3)


@needs_sklearn
class RepeatTest(LibraryTestCase):
    def fitted_bits(self, estimator, x, y):
        estimator.fit(x, y)
        outputs = getattr(estimator, "predict_proba", estimator.predict)(x)
        return bits(estimator.network_.get_params()), bits(numpy.ravel(outputs))

    def test_an_int_random_state_repeats_a_fit_bit_for_bit(self):
        x, y = regression_rows()
        first = self.fitted_bits(OscnetRegressor(random_state=5, **QUICK), x, y)
        self.assertEqual(first, self.fitted_bits(OscnetRegressor(random_state=5, **QUICK), x, y))
        # Another seed: other initial weights, rows held out and order.
        self.assertNotEqual(first, self.fitted_bits(OscnetRegressor(random_state=6, **QUICK), x, y))

    def test_the_classifier_repeats_too_and_a_fit_again_is_a_fresh_fit(self):
        x, labels = class_rows(["a", "b", "c"])
        estimator = OscnetClassifier(random_state=9, **QUICK)
        first = self.fitted_bits(estimator, x, labels)
        first_network = estimator.network_
        self.assertEqual(first, self.fitted_bits(estimator, x, labels))
        self.assertIsNot(estimator.network_, first_network)

    def test_a_random_state_object_is_drawn_from(self):
        x, y = regression_rows(rows=40)
        runs = [
            self.fitted_bits(OscnetRegressor(random_state=state, **QUICK), x, y)
            for state in (numpy.random.RandomState(3), numpy.random.RandomState(3))
        ]
        self.assertEqual(runs[0], runs[1])
        drawn = numpy.random.RandomState(3).randint(0, 2**32, dtype=numpy.int64)
        estimator = OscnetRegressor(random_state=numpy.random.RandomState(3), **QUICK).fit(x, y)
        self.assertEqual(estimator.seed_, drawn)

    def test_no_random_state_draws_a_seed_that_repeats_the_fit(self):
        x, y = regression_rows(rows=40)
        drawn = OscnetRegressor(**QUICK)
        drawn_bits = self.fitted_bits(drawn, x, y)
        self.assertEqual(drawn.random_state, None)
        again = OscnetRegressor(random_state=drawn.seed_, **QUICK)
        self.assertEqual(drawn_bits, self.fitted_bits(again, x, y))

    def test_a_random_state_out_of_the_seeds_range_is_refused(self):
        x, y = regression_rows(rows=20)
        for state in (-1, 2**32):
            with self.subTest(state), self.assertRaisesRegex(ValueError, "random_state"):
                OscnetRegressor(random_state=state, **QUICK).fit(x, y)


@needs_sklearn
class WarmStartTest(LibraryTestCase):
    def test_a_warm_start_goes_on_from_the_fitted_network(self):
        x, y = regression_rows(rows=60)
        estimator = OscnetRegressor(random_state=4, warm_start=True, **QUICK)
        estimator.fit(x, y)
        net = estimator.network_
        # The new random_state seeds the fit (its rows held out and order), not a new network.
        estimator.set_params(learning_rate=0.002, random_state=8).fit(x, y)
        self.assertIs(estimator.network_, net)
        self.assertEqual(estimator.seed_, 8)
        with oscnet.Network().build(3, 1, estimator.hidden_layers, seed=4) as direct:
            direct.fit(x, y, seed=4, **QUICK)
            direct.fit(x, y, seed=8, **dict(QUICK, learning_rate=0.002))
            self.assertEqual(bits(net.get_params()), bits(direct.get_params()))

    def test_another_shape_builds_a_new_network(self):
        x, y = regression_rows(rows=60)
        estimator = OscnetRegressor(random_state=4, warm_start=True, **QUICK).fit(x, y)
        first = estimator.network_
        estimator.fit(x[:, :2], y)
        self.assertIsNot(estimator.network_, first)
        self.assertEqual(estimator.network_.inputs, 2)
        self.assertEqual(estimator.n_features_in_, 2)
        self.assertEqual(first.inputs, 3)  # left to whoever still holds it

    def test_other_classes_build_a_new_network(self):
        x, labels = class_rows(["a", "b"], rows=40)
        estimator = OscnetClassifier(random_state=4, warm_start=True, **QUICK).fit(x, labels)
        first = estimator.network_
        estimator.fit(x, numpy.where(labels == "a", "a", "z"))
        self.assertIsNot(estimator.network_, first)
        self.assertEqual(estimator.classes_.tolist(), ["a", "z"])
        estimator.fit(x, numpy.where(labels == "a", "a", "z"))
        self.assertEqual(estimator.network_.outputs, 2)


@needs_sklearn
class PickleTest(LibraryTestCase):
    def test_a_pickled_regressor_predicts_the_same_bits(self):
        x, y = regression_rows(outputs=2)
        estimator = OscnetRegressor(hidden_layers=((7, "tanh"),), random_state=1, **QUICK)
        estimator.fit(x, y)
        copied = pickle.loads(pickle.dumps(estimator))
        self.assertIsNot(copied.network_, estimator.network_)
        self.assertEqual(bits(copied.predict(x).ravel()), bits(estimator.predict(x).ravel()))
        self.assertEqual(copied.predict(x).shape, (len(x), 2))
        self.assertEqual(copied.fit_report_, estimator.fit_report_)
        self.assertEqual(copied.get_params(), estimator.get_params())
        self.assertEqual(copied.network_.seed, 1)
        # Pickling did not touch the original.
        self.assertTrue(estimator.network_.built)

    def test_a_pickled_classifier_predicts_the_same_bits_and_labels(self):
        x, labels = class_rows(["north", "south", "east"])
        estimator = OscnetClassifier(random_state=3, **QUICK).fit(x, labels)
        copied = pickle.loads(pickle.dumps(estimator))
        self.assertEqual(
            bits(copied.predict_proba(x).ravel()), bits(estimator.predict_proba(x).ravel())
        )
        self.assertEqual(copied.predict(x).tolist(), estimator.predict(x).tolist())
        self.assertEqual(copied.classes_.tolist(), estimator.classes_.tolist())

    def test_the_pickle_carries_the_librarys_model_text(self):
        x, y = regression_rows(rows=40)
        estimator = OscnetRegressor(hidden_layers=((5, "lee"),), random_state=6, **QUICK)
        estimator.fit(x, y)
        state = estimator.__getstate__()["network_"]
        self.assertEqual((state["model"], state["seed"]),
                         (estimator.network_.dumps().encode(), 6))
        # The Lee units draw afresh in a copy: it predicts what the network loaded from the
        # text with the seed predicts.
        copied = pickle.loads(pickle.dumps(estimator))
        with oscnet.Network.loads(state["model"], seed=6) as loaded:
            self.assertEqual(bits(copied.predict(x)), bits(loaded.predict_rows(x)[:, 0]))

    def test_an_estimator_unpickled_in_a_fresh_process_predicts_the_same_bits(self):
        x_classes, labels = class_rows(["north", "south", "east"], rows=60)
        classifier = OscnetClassifier(random_state=3, **QUICK).fit(x_classes, labels)
        x, y = regression_rows(rows=60, outputs=2)
        regressor = OscnetRegressor(random_state=4, **QUICK).fit(x, y)
        script = (
            "import pickle, sys\n"
            "classifier, regressor, x_classes, x = pickle.load(sys.stdin.buffer)\n"
            "print([value.hex() for value in classifier.predict_proba(x_classes).ravel()])\n"
            "print(classifier.predict(x_classes).tolist())\n"
            "print([value.hex() for value in regressor.predict(x).ravel()])\n"
        )
        child = subprocess.run(
            [sys.executable, "-c", script],
            input=pickle.dumps((classifier, regressor, x_classes, x)),
            env=child_environment(),
            capture_output=True,
            timeout=120,
            check=False,
        )
        self.assertEqual(child.returncode, 0, child.stderr.decode())
        self.assertEqual(
            child.stdout.decode().splitlines(),
            [
                str(bits(classifier.predict_proba(x_classes).ravel())),
                str(classifier.predict(x_classes).tolist()),
                str(bits(regressor.predict(x).ravel())),
            ],
        )

    def earlier_pickle(self, estimator):
        """The estimator's state as the package pickled it before the model text."""
        net = estimator.network_
        state = dict(estimator.__getstate__())
        state["network_"] = {
            "format": "oscnet-params-1",
            "inputs": net.inputs,
            "outputs": net.outputs,
            "layers": net.layers,
            "loss": net.loss,
            "seed": net.seed,
            "params": array.array("d", net.get_params()),
        }
        return state

    def test_pickles_of_the_earlier_form_still_load(self):
        x, labels = class_rows(["a", "b"], rows=40)
        estimator = OscnetClassifier(random_state=5, **QUICK).fit(x, labels)
        copied = OscnetClassifier.__new__(OscnetClassifier)
        copied.__setstate__(self.earlier_pickle(estimator))
        self.assertEqual(
            bits(copied.predict_proba(x).ravel()), bits(estimator.predict_proba(x).ravel())
        )
        self.assertEqual(copied.network_.loss, "softmax")

    def test_malformed_pickles_raise_value_error(self):
        x, y = regression_rows(rows=40)
        estimator = OscnetRegressor(random_state=2, **QUICK).fit(x, y)
        state = estimator.__getstate__()
        model = state["network_"]
        earlier = self.earlier_pickle(estimator)["network_"]
        cases = {
            "a str": "junk",
            "unknown format": dict(model, format="oscnet-params-9"),
            "no model": dict(model, model=None),
            "not a model": dict(model, model=b'{"format": "oscnet-weights"}'),
            "truncated model": dict(model, model=model["model"][:100]),
            "earlier without params": {k: v for k, v in earlier.items() if k != "params"},
            "earlier with too few params": dict(earlier, params=earlier["params"][:-1]),
        }
        for name, network_state in cases.items():
            with self.subTest(name), self.assertRaises(ValueError):
                OscnetRegressor.__new__(OscnetRegressor).__setstate__(
                    dict(state, network_=network_state)
                )

    def test_copies_and_unfitted_estimators(self):
        x, y = regression_rows(rows=40)
        unfitted = pickle.loads(pickle.dumps(OscnetRegressor(epochs=3)))
        self.assertEqual(unfitted.epochs, 3)
        self.assertFalse(hasattr(unfitted, "network_"))
        fitted = OscnetRegressor(random_state=2, **QUICK).fit(x, y)
        for copied in (copy.deepcopy(fitted), copy.copy(fitted)):
            self.assertIsNot(copied.network_, fitted.network_)
            self.assertEqual(bits(copied.predict(x)), bits(fitted.predict(x)))
        self.assertFalse(hasattr(clone(fitted), "network_"))


@needs_sklearn
class ClassifierTest(LibraryTestCase):
    def test_probabilities_sum_to_one_and_predictions_are_classes(self):
        x, labels = class_rows([10, 20, 30, 40])
        estimator = OscnetClassifier(random_state=0, **QUICK).fit(x, labels)
        probabilities = estimator.predict_proba(x)
        self.assertEqual(probabilities.shape, (len(x), 4))
        numpy.testing.assert_allclose(probabilities.sum(axis=1), 1.0, rtol=0, atol=1e-12)
        self.assertTrue(((probabilities >= 0) & (probabilities <= 1)).all())
        predicted = estimator.predict(x)
        self.assertTrue(set(predicted.tolist()) <= {10, 20, 30, 40})
        self.assertEqual(
            predicted.tolist(), estimator.classes_[probabilities.argmax(axis=1)].tolist()
        )
        self.assertGreater(estimator.score(x, labels), 0.9)

    def test_string_labels(self):
        x, labels = class_rows(["setosa", "versicolor", "virginica"])
        estimator = OscnetClassifier(random_state=1, **QUICK).fit(x, labels.astype(str))
        self.assertEqual(estimator.classes_.tolist(), ["setosa", "versicolor", "virginica"])
        predicted = estimator.predict(x)
        self.assertEqual(predicted.dtype.kind, "U")
        self.assertGreater((predicted == labels.astype(str)).mean(), 0.9)

    def test_two_classes_take_two_softmax_outputs(self):
        x, labels = class_rows([False, True])
        estimator = OscnetClassifier(random_state=1, **QUICK).fit(x, labels.astype(bool))
        self.assertEqual(estimator.predict_proba(x).shape, (len(x), 2))
        self.assertEqual(estimator.n_outputs_, 2)

    def test_one_class_is_refused(self):
        x, _ = class_rows(["a"], rows=10)
        with self.assertRaisesRegex(ValueError, "only one class"):
            OscnetClassifier(**QUICK).fit(x, ["only"] * 10)
        self.assertEqual(self.library.created, 0)

    def test_continuous_targets_are_refused(self):
        x, y = regression_rows(rows=20)
        with self.assertRaisesRegex(ValueError, "Unknown label type"):
            OscnetClassifier(**QUICK).fit(x, y)


@needs_sklearn
class RegressorTest(LibraryTestCase):
    def test_one_dimensional_targets_give_one_dimensional_predictions(self):
        x, y = regression_rows()
        estimator = OscnetRegressor(random_state=0, **QUICK).fit(x, y)
        self.assertEqual(estimator.predict(x).shape, (len(x),))
        self.assertEqual(estimator.n_outputs_, 1)
        self.assertGreater(estimator.score(x, y), 0.8)

    def test_two_dimensional_targets_give_two_dimensional_predictions(self):
        x, y = regression_rows(outputs=3)
        estimator = OscnetRegressor(random_state=0, **QUICK).fit(x, y)
        self.assertEqual(estimator.predict(x).shape, (len(x), 3))
        self.assertEqual(estimator.n_outputs_, 3)
        self.assertGreater(estimator.score(x, y), 0.8)
        # A single column stays a column.
        column = OscnetRegressor(random_state=0, **QUICK).fit(x, y[:, :1])
        self.assertEqual(column.predict(x).shape, (len(x), 1))

    def test_too_few_rows_to_hold_one_out_are_all_trained_on(self):
        x, y = regression_rows(rows=2)
        estimator = OscnetRegressor(random_state=0, **QUICK).fit(x, y)
        self.assertEqual(estimator.fit_report_.validation_rows, 0)
        self.assertEqual(estimator.fit_report_.training_rows, 2)
        # Three rows hold one out at the default fraction.
        x, y = regression_rows(rows=3)
        estimator.fit(x, y)
        self.assertEqual(estimator.fit_report_.validation_rows, 1)

    def test_fitted_attributes(self):
        x, y = regression_rows()
        estimator = OscnetRegressor(**QUICK)
        self.assertFalse(hasattr(estimator, "n_features_in_"))
        estimator.fit(x, y)
        self.assertEqual(estimator.n_features_in_, 3)
        self.assertIsInstance(estimator.network_, oscnet.Network)
        self.assertIsInstance(estimator.fit_report_, oscnet.FitReport)
        self.assertIs(estimator.network_.last_fit, estimator.fit_report_)
        self.assertFalse(hasattr(estimator, "feature_names_in_"))
        with self.assertRaisesRegex(ValueError, "3 features"):
            estimator.predict(x[:, :2])

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_a_data_frame_gives_feature_names(self):
        x, y = regression_rows()
        frame = pandas.DataFrame(x, columns=["speed", "height", "angle"])
        estimator = OscnetRegressor(random_state=0, **QUICK).fit(frame, y)
        self.assertEqual(estimator.feature_names_in_.tolist(), ["speed", "height", "angle"])
        with self.assertWarnsRegex(UserWarning, "valid feature names"):
            unnamed_rows = estimator.predict(x)
        self.assertEqual(bits(estimator.predict(frame)), bits(unnamed_rows))
        with self.assertRaisesRegex(ValueError, "feature names"):
            estimator.predict(frame[["height", "speed", "angle"]])
        unnamed = OscnetRegressor(random_state=0, **QUICK).fit(x, y)
        with self.assertWarnsRegex(UserWarning, "feature names"):
            unnamed.predict(frame)
        # The model file names the columns, and the classes, as oscnet-train's do.
        self.assertEqual(estimator.network_.input_names, ("speed", "height", "angle"))
        self.assertIsNone(unnamed.network_.input_names)
        labels = numpy.where(y > numpy.median(y), "high", "low")
        classifier = OscnetClassifier(random_state=0, **QUICK).fit(frame, labels)
        self.assertEqual(classifier.network_.input_names, ("speed", "height", "angle"))
        self.assertEqual(classifier.network_.class_names, ("high", "low"))
        self.assertEqual(pickle.loads(pickle.dumps(classifier)).network_.class_names,
                         ("high", "low"))


@needs_sklearn
class ModelSelectionTest(LibraryTestCase):
    def test_a_pipeline_in_cross_val_score(self):
        x, labels = class_rows(["a", "b", "c"], rows=90)
        pipeline = make_pipeline(StandardScaler(), OscnetClassifier(random_state=0, **QUICK))
        scores = cross_val_score(pipeline, x, labels, cv=KFold(3, shuffle=True, random_state=0))
        self.assertEqual(len(scores), 3)
        self.assertGreater(scores.min(), 0.8)

    def test_a_grid_search_over_the_learning_rate_and_the_layers(self):
        x, y = regression_rows(rows=90)
        search = GridSearchCV(
            OscnetRegressor(random_state=0, **QUICK),
            {"learning_rate": [0.0, 0.003], "hidden_layers": [((4, "tanh"),), ((6, "relu"),)]},
            cv=3,
        )
        search.fit(x, y)
        self.assertEqual(len(search.cv_results_["params"]), 4)
        # A learning rate of 0 leaves the drawn weights: the search must not pick it.
        self.assertEqual(search.best_params_["learning_rate"], 0.003)
        best = search.best_estimator_
        self.assertEqual(best.network_.layers, search.best_params_["hidden_layers"])
        self.assertGreater(search.score(x, y), 0.8)


class WithoutSklearnTest(unittest.TestCase):
    def test_the_package_imports_without_numpy_and_scikit_learn(self):
        # In a process of its own, where importing either fails.
        script = (
            "import sys\n"
            "sys.modules['numpy'] = sys.modules['sklearn'] = None\n"
            "import oscnet\n"
            "with oscnet.Network() as net:\n"
            "    net.build(2, 1, [(3, 'tanh')], seed=1)\n"
            "    print(len(net.predict([0.5, -0.5])))\n"
            "try:\n"
            "    import oscnet.sklearn\n"
            "except ImportError as error:\n"
            "    print('scikit-learn' in str(error))\n"
        )
        result = subprocess.run(
            [sys.executable, "-c", script],
            env=child_environment(),
            capture_output=True,
            text=True,
            timeout=60,
        )
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), ["1", "True"])


if __name__ == "__main__":
    unittest.main()
