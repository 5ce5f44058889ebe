"""A network's model text in memory (dumps, loads), pickling through it, and the column names
the text records."""

import copy
import json
import os
import pickle
import tempfile

from oscnet import network

from .support import HAND_OUTPUT, HAND_X, X3, Y2, LibraryTestCase, bits, build_hand_worked, oscnet

LEE_ROWS = [[0.05 * i, -0.1, 0.02 * i] for i in range(20)]


def rows_bits(net, rows=LEE_ROWS):
    return bits(sum(net.predict_rows(rows), []))


class ModelTextTest(LibraryTestCase):
    def test_the_text_is_the_file_save_writes_and_loads_back(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "net.json")
            with oscnet.Network().build(3, 2, [(6, "tanh")], seed=4, loss="softmax") as net:
                net.train(X3, [1.0, 0.0], iterations=10, learning_rate=0.1)
                text = net.dumps()
                net.save(path)
                output = net.predict(X3)
            with open(path, encoding="utf-8") as stream:
                self.assertEqual(text, stream.read())
        self.assertEqual(json.loads(text)["loss"], "softmax")
        for given in (text, text.encode("utf-8"), bytearray(text.encode("utf-8"))):
            with self.subTest(type=type(given).__name__):
                with oscnet.Network.loads(given, seed=4) as loaded:
                    self.assertEqual((loaded.inputs, loaded.outputs, loaded.layers, loaded.loss),
                                     (3, 2, ((6, "tanh"),), "softmax"))
                    self.assertEqual(loaded.seed, 4)
                    self.assertEqual(bits(loaded.predict(X3)), bits(output))

    def test_bad_texts_raise_value_error_with_the_librarys_reason(self):
        with build_hand_worked(oscnet.Network()) as net:
            good = net.dumps()
        cases = {
            "empty": "",
            "not json": "{format",
            "truncated": good[: len(good) // 2],
            "deeply nested": "[" * 100000,
            "other params": good.replace('"units": 2', '"units": 3'),
        }
        for name, text in cases.items():
            with self.subTest(name), self.assertRaises(ValueError) as caught:
                oscnet.Network.loads(text)
            self.assertIn("oscnet_load_buffer: ", str(caught.exception))
        with self.assertRaises(TypeError):
            oscnet.Network.loads(42)
        with build_hand_worked(oscnet.Network()) as net:
            net.set_params([float("inf")] + [0.0] * (net.param_count - 1))
            with self.assertRaisesRegex(ValueError, "weight 0 is not a finite number"):
                net.dumps()
        self.assertEqual(self.library.created, 2)


class PickleNetworkTest(LibraryTestCase):
    def test_a_pickled_lee_network_predicts_the_same_bits(self):
        with oscnet.Network().build(3, 2, [(6, "lee"), (3, "tanh")], seed=12) as net:
            copied = pickle.loads(pickle.dumps(net))
            self.addCleanup(copied.release)
            # Both draw the oscillators' samples afresh from the seed.
            self.assertEqual(rows_bits(copied), rows_bits(net))
            net.train(X3, Y2, iterations=10, learning_rate=0.1)
            params = net.get_params()
            pickled = pickle.dumps(net)
        # The text and the seed make the network that the seed builds with those weights, and
        # the seed matters.
        for seed, same in ((12, True), (13, False)):
            with pickle.loads(pickled) as trained, oscnet.Network().build(
                3, 2, [(6, "lee"), (3, "tanh")], seed=seed
            ) as fresh:
                self.assertEqual((trained.seed, trained.layers), (12, ((6, "lee"), (3, "tanh"))))
                self.assertEqual(bits(trained.get_params()), bits(params))
                fresh.set_params(params)
                self.assertEqual(rows_bits(fresh) == rows_bits(trained), same)

    def test_copies_are_networks_of_their_own_with_the_last_fit(self):
        with oscnet.Network().build(1, 1, [(4, "tanh")], seed=3) as net:
            report = net.fit([[0.1 * i] for i in range(20)], [0.2 * i for i in range(20)],
                             epochs=5, validation_fraction=0.0)
            for copied in (copy.copy(net), copy.deepcopy(net), pickle.loads(pickle.dumps(net))):
                with copied:
                    self.assertEqual(repr(copied.last_fit), repr(report))  # NaN != NaN
                    copied.train([0.5], [1.0], iterations=5, learning_rate=0.1)
                    self.assertNotEqual(copied.get_params(), net.get_params())
        self.assertEqual((self.library.created, self.library.live), (4, 0))

    def test_a_network_without_one_pickles_as_none(self):
        for net in (oscnet.Network(), oscnet.Network().build(2, 1, [(2, "relu")])):
            net.release()
            copied = pickle.loads(pickle.dumps(net))
            self.assertFalse(copied.built)
            self.assertIsNone(copied.inputs)
            with self.assertRaises(oscnet.OscnetError):
                copied.predict(HAND_X)
            copied.build(2, 1, [(2, "relu")])  # and usable as a new one
            copied.release()

    def test_malformed_states_raise_value_error(self):
        with build_hand_worked(oscnet.Network()) as net:
            state = net.__getstate__()
            self.assertEqual(state["model"], net.dumps().encode())
        self.assertEqual(state["format"], network.PICKLE_FORMAT)
        cases = {
            "not a dict": ["model"],
            "other format": dict(state, format="oscnet-params-1"),
            "no model": {key: value for key, value in state.items() if key != "model"},
            "model text": dict(state, model=state["model"].decode()),
            "model garbage": dict(state, model=b"{}"),
            "seed text": dict(state, seed="7"),
            "seed too large": dict(state, seed=2**32),
        }
        for name, bad in cases.items():
            with self.subTest(name), self.assertRaises(ValueError):
                oscnet.Network.__new__(oscnet.Network).__setstate__(bad)
        restored = oscnet.Network.__new__(oscnet.Network)
        restored.__setstate__(state)
        with restored:
            self.assertEqual(restored.predict(HAND_X), [HAND_OUTPUT])
        self.assertEqual(self.library.live, 0)


class ColumnNamesTest(LibraryTestCase):
    def test_names_are_recorded_saved_loaded_and_pickled(self):
        with oscnet.Network().build(3, 2, [(4, "relu")], seed=1) as net:
            self.assertEqual((net.input_names, net.target_names, net.class_names),
                             (None, None, None))
            net.input_names = ["mass", "size", "Größe ☃"]
            net.target_names = ("speed", "height")
            net.class_names = iter(["left", "right"])
            expected = (("mass", "size", "Größe ☃"), ("speed", "height"), ("left", "right"))
            document = json.loads(net.dumps())
            self.assertEqual(
                (document["input_names"], document["target_names"], document["class_names"]),
                tuple(list(names) for names in expected))
            for copied in (oscnet.Network.loads(net.dumps()), pickle.loads(pickle.dumps(net))):
                with copied:
                    self.assertEqual(
                        (copied.input_names, copied.target_names, copied.class_names), expected)
            net.target_names = None  # forgotten, and gone from the text
            self.assertIsNone(net.target_names)
            self.assertNotIn("target_names", json.loads(net.dumps()))
            self.assertEqual(net.input_names, expected[0])

    def test_names_a_file_records_are_read(self):
        text = ('{"format": "oscnet-weights", "version": 1, "inputs": 2, "outputs": 1, '
                '"layers": [{"units": 2, "activation": "relu"}], '
                '"input_names": ["x1", "x\\u00e9"], "class_names": ["only"], '
                '"params": [1, 0.5, -1, -2, 0.25, 0.5, 3, 7, -0.5]}')
        with oscnet.Network.loads(text) as net:
            self.assertEqual((net.input_names, net.target_names, net.class_names),
                             (("x1", "xé"), None, ("only",)))
            self.assertEqual(net.predict(HAND_X), [HAND_OUTPUT])
        # Names are bytes to the library, UTF-8 by custom only: others are read, not refused.
        latin = text.replace("x\\u00e9", "x\u00e9").encode("latin-1")
        with oscnet.Network.loads(latin) as net:
            self.assertEqual(net.input_names, ("x1", "x\ufffd"))
            self.assertIn(b'"input_names": ["x1", "x\xe9"]',
                          net.dumps().encode("utf-8", "surrogateescape"))

    def test_bad_names_change_nothing(self):
        with oscnet.Network().build(3, 2, [(4, "relu")], seed=1) as net:
            net.input_names = ["a", "b", "c"]
            cases = {
                "too few": (["a", "b"], ValueError),
                "too many": (["a", "b", "c", "d"], ValueError),
                "empty": ([], ValueError),
                "a NUL": (["a", "b\0", "c"], ValueError),
                "a lone surrogate": (["a", "\udcff", "c"], ValueError),
                "not a str": (["a", b"b", "c"], TypeError),
                "one str": ("abc", TypeError),
                "a number": (3, TypeError),
            }
            for name, (names, error) in cases.items():
                with self.subTest(name), self.assertRaises(error):
                    net.input_names = names
            self.assertEqual(net.input_names, ("a", "b", "c"))
            with self.assertRaisesRegex(ValueError, "needs exactly 2"):
                net.class_names = ["a", "b", "c"]
            self.assertIsNone(net.class_names)
        with self.assertRaises(oscnet.OscnetError):
            net.input_names  # released
