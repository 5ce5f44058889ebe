"""Saving and loading oscnet-weights JSON files, which the library reads and writes."""

import errno
import json
import math
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

from .support import (
    HAND_OUTPUT,
    HAND_PARAMS,
    HAND_X,
    X3,
    Y2,
    LibraryTestCase,
    bits,
    build_hand_worked,
    child_environment,
    oscnet,
)

# A child that loads each path it is given and says what was raised: a load that waited on a
# pipe would never print, and the parent's timeout would end it.
LOAD_EACH = """
import json, sys
import oscnet
for path in sys.argv[1:]:
    try:
        oscnet.Network.load(path)
        print(json.dumps([path, None, None]))
    except OSError as error:
        print(json.dumps([path, type(error).__name__, str(error)]))
"""

# The hand-worked network of support.py, written as the format says: the file a C++ trainer
# would write for it.
HAND_FILE = {
    "format": "oscnet-weights",
    "version": 1,
    "inputs": 2,
    "outputs": 1,
    "layers": [{"units": 2, "activation": "relu"}],
    "params": HAND_PARAMS,
}


class WeightsFileTest(LibraryTestCase):
    def setUp(self):
        super().setUp()
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.dir = directory.name

    def path(self, name="net.json"):
        return os.path.join(self.dir, name)

    def write_json(self, document, name="net.json"):
        with open(self.path(name), "w", encoding="utf-8") as stream:
            json.dump(document, stream)
        return self.path(name)

    def test_save_release_load_is_bit_identical(self):
        net = oscnet.Network().build(3, 2, [(8, "relu"), (4, "tanh"), (3, "sigmoid")], seed=6)
        for _ in range(5):
            net.train(X3, Y2, iterations=20, learning_rate=0.1, optimizer="adagrad")
        params, output = net.get_params(), net.predict(X3)
        net.save(self.path())
        net.release()
        self.assertEqual(self.library.live, 0)

        with oscnet.Network.load(self.path()) as loaded:
            self.assertEqual((loaded.inputs, loaded.outputs), (3, 2))
            self.assertEqual(loaded.layers, ((8, "relu"), (4, "tanh"), (3, "sigmoid")))
            self.assertEqual(bits(loaded.get_params()), bits(params))
            self.assertEqual(bits(loaded.predict(X3)), bits(output))

    def test_a_softmax_network_round_trips_with_its_loss(self):
        net = oscnet.Network().build(3, 4, [(8, "relu"), (4, "tanh")], seed=9, loss="softmax")
        net.train(X3, [0.0, 1.0, 0.0, 0.0], iterations=20, learning_rate=0.1, optimizer="adam")
        params, output = net.get_params(), net.predict(X3)
        net.save(self.path())
        net.release()
        with open(self.path(), encoding="utf-8") as stream:
            document = json.load(stream)
        self.assertEqual(
            list(document),
            ["format", "version", "inputs", "outputs", "layers", "loss", "params"],
        )
        self.assertEqual((document["version"], document["loss"]), (1, "softmax"))
        with oscnet.Network.load(self.path()) as loaded:
            self.assertEqual(loaded.loss, "softmax")
            self.assertEqual(bits(loaded.get_params()), bits(params))
            self.assertEqual(bits(loaded.predict(X3)), bits(output))
            self.assertAlmostEqual(math.fsum(loaded.predict(X3)), 1.0, delta=4e-15)
            # Saved again, the file is the same.
            loaded.save(self.path("again.json"))
        with open(self.path("again.json"), encoding="utf-8") as stream:
            self.assertEqual(json.load(stream), document)

    def test_a_squared_error_file_has_no_loss_key(self):
        with oscnet.Network().build(3, 2, [(4, "relu")], seed=3, loss="softmax") as net:
            net.set_loss("squared_error")
            net.save(self.path())
            output = net.predict(X3)
        with open(self.path(), encoding="utf-8") as stream:
            self.assertNotIn("loss", json.load(stream))
        with oscnet.Network.load(self.path()) as loaded:
            self.assertEqual(loaded.loss, "squared_error")
            self.assertEqual(bits(loaded.predict(X3)), bits(output))

    def test_a_file_naming_the_squared_error_loads(self):
        with oscnet.Network.load(self.write_json(dict(HAND_FILE, loss="squared_error"))) as net:
            self.assertEqual(net.loss, "squared_error")
            self.assertEqual(net.predict(HAND_X), [HAND_OUTPUT])

    def test_a_softmax_file_of_one_output_is_refused(self):
        path = self.write_json(dict(HAND_FILE, loss="softmax"))
        with self.assertRaises(ValueError) as caught:
            oscnet.Network.load(path)
        self.assertIn(path, str(caught.exception))
        self.assertIn("softmax", str(caught.exception))
        self.assertEqual(self.library.live, 0)

    def test_the_file_has_exactly_the_documented_shape(self):
        with build_hand_worked(oscnet.Network()) as net:
            net.save(self.path())
        with open(self.path(), encoding="utf-8") as stream:
            text = stream.read()
        document = json.loads(text)
        self.assertEqual(
            list(document), ["format", "version", "inputs", "outputs", "layers", "params"]
        )
        self.assertEqual(document, HAND_FILE)
        self.assertNotIn("NaN", text)

    def test_a_file_written_by_hand_loads(self):
        path = self.write_json(HAND_FILE)
        with oscnet.Network.load(path) as net:
            self.assertEqual(net.predict(HAND_X), [HAND_OUTPUT])

    def test_a_file_naming_its_columns_loads(self):
        # As oscnet-train records the columns it trained on.
        document = dict(HAND_FILE, input_names=["x1", "x2"], target_names=["y"],
                        class_names=["only"])
        with oscnet.Network.load(self.write_json(document)) as net:
            self.assertEqual(net.predict(HAND_X), [HAND_OUTPUT])

    def test_awkward_floats_round_trip(self):
        values = [0.1, -0.0, 5e-324, 1.7976931348623157e308, 1 / 3, -2.2250738585072014e-308,
                  123456789.123456789, 1e-300, 2.0**-40]
        with oscnet.Network().build(2, 1, [(2, "none")]) as net:
            net.set_params(values)
            net.save(self.path())
        with oscnet.Network.load(self.path()) as net:
            self.assertEqual(bits(net.get_params()), bits(values))

    def test_non_finite_weights_refuse_to_save(self):
        for bad in (math.nan, math.inf, -math.inf):
            with self.subTest(bad=bad), build_hand_worked(oscnet.Network()) as net:
                params = list(HAND_PARAMS)
                params[4] = bad
                net.set_params(params)
                with self.assertRaisesRegex(ValueError, "weight 4"):
                    net.save(self.path())
                self.assertFalse(os.path.exists(self.path()))

    def test_load_takes_a_seed_for_the_oscillators(self):
        # Two loads with one seed draw alike; the file's weights are the same either way.
        with oscnet.Network().build(3, 2, [(6, "lee"), (3, "tanh")], seed=12) as net:
            net.train(X3, Y2, iterations=10, learning_rate=0.1)
            net.save(self.path())
            params = net.get_params()
        rows = [[0.05 * i, -0.1, 0.02 * i] for i in range(20)]
        outputs = []
        for seed in (40, 40, 41):
            with oscnet.Network.load(self.path(), seed=seed) as loaded:
                self.assertEqual(loaded.seed, seed)
                self.assertEqual(bits(loaded.get_params()), bits(params))
                outputs.append(bits(sum(loaded.predict_rows(rows), [])))
        self.assertEqual(outputs[0], outputs[1])
        self.assertNotEqual(outputs[0], outputs[2])

    def test_loading_leaves_other_networks_alone(self):
        path = self.write_json(HAND_FILE)
        with oscnet.Network().build(3, 2, [(4, "relu")], seed=1) as first:
            before = first.predict(X3)
            with oscnet.Network.load(path) as loaded:
                self.assertEqual(first.predict(X3), before)
                self.assertEqual(loaded.predict(HAND_X), [HAND_OUTPUT])

    def test_save_without_a_network_raises(self):
        with self.assertRaises(oscnet.OscnetError):
            oscnet.Network().save(self.path())

    def test_malformed_files_raise_value_error_naming_the_file(self):
        def changed(**changes):
            document = dict(HAND_FILE)
            document.update(changes)
            return document

        def without(key):
            document = dict(HAND_FILE)
            del document[key]
            return document

        cases = {
            "not json": "{format: oscnet",
            "not utf-8": b"\xff\xfe{}",
            "a list": [HAND_FILE],
            "wrong format": changed(format="oscnet-weight"),
            "version 2": changed(version=2),
            "version true": changed(version=True),
            "version string": changed(version="1"),
            "missing params": without("params"),
            "missing layers": without("layers"),
            "unknown key": changed(comment="hello"),
            "inputs string": changed(inputs="2"),
            "inputs zero": changed(inputs=0),
            "inputs float": changed(inputs=2.0),
            "outputs beyond int": changed(outputs=2**31),
            "layers empty": changed(layers=[]),
            "layers not a list": changed(layers={"units": 2, "activation": "relu"}),
            "layer as pair": changed(layers=[[2, "relu"]]),
            "layer extra key": changed(layers=[{"units": 2, "activation": "relu", "bias": 1}]),
            "unknown activation": changed(layers=[{"units": 2, "activation": "swish"}]),
            "activation a list": changed(layers=[{"units": 2, "activation": ["relu"]}]),
            "unknown loss": changed(loss="hinge"),
            "loss code": changed(loss=1),
            "loss null": changed(loss=None),
            "loss a list": changed(loss=["softmax"]),
            "loss upper case": changed(loss="Softmax"),
            "activation code": changed(layers=[{"units": 2, "activation": 0}]),
            "units float": changed(layers=[{"units": 2.5, "activation": "relu"}]),
            "units zero": changed(layers=[{"units": 0, "activation": "relu"}]),
            "params short": changed(params=HAND_PARAMS[:-1]),
            "params long": changed(params=HAND_PARAMS + [0.0]),
            "params for other layers": changed(layers=[{"units": 3, "activation": "relu"}]),
            "params string": changed(params=HAND_PARAMS[:-1] + ["0.5"]),
            "params bool": changed(params=HAND_PARAMS[:-1] + [True]),
            "params null": changed(params=HAND_PARAMS[:-1] + [None]),
            "params not a list": changed(params=1.0),
            "params NaN": json.dumps(HAND_FILE).replace("-0.5]", "NaN]"),
            "input names too few": changed(input_names=["x1"]),
            "input names not strings": changed(input_names=["x1", 2]),
            "target names not a list": changed(target_names="y"),
            "class names too many": changed(class_names=["a", "b"]),
            "params Infinity": json.dumps(HAND_FILE).replace("-0.5]", "-Infinity]"),
            "params overflow": json.dumps(HAND_FILE).replace("-0.5]", "1e999]"),
        }
        with oscnet.Network().build(3, 2, [(4, "relu")]) as owner:
            params = owner.get_params()
            for name, content in cases.items():
                with self.subTest(name):
                    path = self.path(name.replace(" ", "_") + ".json")
                    if isinstance(content, bytes):
                        with open(path, "wb") as stream:
                            stream.write(content)
                    elif isinstance(content, str):
                        with open(path, "w", encoding="utf-8") as stream:
                            stream.write(content)
                    else:
                        self.write_json(content, os.path.basename(path))
                    with self.assertRaises(ValueError) as caught:
                        oscnet.Network.load(path)
                    self.assertIn(path, str(caught.exception))
            # Nothing was created, and the network held before is untouched.
            self.assertEqual(self.library.created, 1)
            self.assertEqual(owner.get_params(), params)

    def test_a_missing_file_raises_os_error(self):
        with self.assertRaises(FileNotFoundError):
            oscnet.Network.load(self.path("missing.json"))

    def test_paths_may_be_path_like_or_bytes(self):
        with build_hand_worked(oscnet.Network()) as net:
            net.save(pathlib.Path(self.path("path.json")))
            net.save(os.fsencode(self.path("bytes.json")))
            net.save(self.path("naïve ünïcode.json"))
        for path in (pathlib.Path(self.path("path.json")), os.fsencode(self.path("bytes.json")),
                     self.path("naïve ünïcode.json")):
            with self.subTest(path=path), oscnet.Network.load(path) as loaded:
                self.assertEqual(loaded.predict(HAND_X), [HAND_OUTPUT])

    def test_paths_c_cannot_take_are_refused_before_the_library(self):
        with build_hand_worked(oscnet.Network()) as net:
            for bad in (self.path("net.json\0.txt"), os.fsencode(self.path("a\0b"))):
                with self.subTest(path=bad):
                    with self.assertRaisesRegex(ValueError, "null byte"):
                        net.save(bad)
                    with self.assertRaisesRegex(ValueError, "null byte"):
                        oscnet.Network.load(bad)
            for bad in (None, 3, ["net.json"]):
                with self.subTest(path=bad), self.assertRaises(TypeError):
                    net.save(bad)
        self.assertEqual(os.listdir(self.dir), [])
        self.assertEqual(self.library.created, 1)

    def test_a_directory_raises_is_a_directory_error(self):
        with self.assertRaises(IsADirectoryError) as caught:
            oscnet.Network.load(self.dir)
        self.assertEqual((caught.exception.errno, caught.exception.filename),
                         (errno.EISDIR, self.dir))
        self.assertIn(f"oscnet_load: cannot read {self.dir}: it is a directory",
                      str(caught.exception))
        self.assertEqual(self.library.created, 0)

    @unittest.skipUnless(hasattr(os, "mkfifo"), "no named pipes")
    def test_pipes_devices_and_huge_files_are_refused_without_reading(self):
        fifo = self.path("pipe")
        os.mkfifo(fifo)  # no writer: opening it to read would wait for one
        huge = self.path("huge.json")
        with open(huge, "wb") as stream:
            stream.truncate(256 * 1024 * 1024 + 1)  # sparse: nothing is written
        paths = [fifo, huge] + [device for device in ("/dev/zero",) if os.path.exists(device)]
        child = subprocess.run(
            [sys.executable, "-c", LOAD_EACH] + paths,
            env=child_environment(),
            capture_output=True,
            text=True,
            timeout=120,
            check=False,
        )
        self.assertEqual(child.returncode, 0, child.stderr)
        outcomes = {path: (kind, message) for path, kind, message in map(
            json.loads, child.stdout.splitlines())}
        self.assertEqual(list(outcomes), paths)
        self.assertEqual(outcomes[fifo], ("OSError", f"oscnet_load: cannot read {fifo}: it is a "
                                                     "pipe, not a regular file"))
        self.assertEqual(outcomes[huge][0], "OSError")
        self.assertIn(f"{huge} is larger than the limit", outcomes[huge][1])
        if "/dev/zero" in outcomes:
            self.assertEqual(outcomes["/dev/zero"][0], "OSError")
            self.assertIn("character device", outcomes["/dev/zero"][1])

    @unittest.skipUnless(hasattr(os, "geteuid"), "POSIX permissions")
    def test_an_unreadable_file_raises_permission_error(self):
        if os.geteuid() == 0:
            self.skipTest("root reads every file")
        path = self.write_json(HAND_FILE)
        os.chmod(path, 0)
        with self.assertRaises(PermissionError) as caught:
            oscnet.Network.load(path)
        self.assertEqual(caught.exception.filename, path)

    def test_a_file_the_earlier_package_wrote_loads_bit_for_bit(self):
        # Its writer: json.dumps of the document, keys in this order, floats by repr.
        with oscnet.Network().build(3, 4, [(5, "lee"), (4, "sigmoid")], seed=8,
                                    loss="softmax") as net:
            net.train(X3, [0.0, 0.0, 1.0, 0.0], iterations=30, learning_rate=0.2,
                      optimizer="adam")
            params = net.get_params()
        document = {"format": "oscnet-weights", "version": 1, "inputs": 3, "outputs": 4,
                    "layers": [{"units": 5, "activation": "lee"},
                               {"units": 4, "activation": "sigmoid"}],
                    "loss": "softmax", "params": params}
        with open(self.path(), "w", encoding="utf-8") as stream:
            stream.write(json.dumps(document, allow_nan=False) + "\n")
        with oscnet.Network.load(self.path(), seed=8) as loaded:
            self.assertEqual(loaded.layers, ((5, "lee"), (4, "sigmoid")))
            self.assertEqual(loaded.loss, "softmax")
            self.assertEqual(bits(loaded.get_params()), bits(params))
            with oscnet.Network().build(3, 4, loaded.layers, seed=8, loss="softmax") as fresh:
                fresh.set_params(params)
                rows = [[0.1 * i, -0.2, 0.3] for i in range(12)]
                self.assertEqual(bits(sum(loaded.predict_rows(rows), [])),
                                 bits(sum(fresh.predict_rows(rows), [])))
