"""Activation, optimizer and loss names: the package takes them from the library's name
functions, so a library naming its codes otherwise is followed, and reads them lazily."""

import json
import os
import subprocess
import sys
import tempfile

from oscnet import _library

from .support import X3, Y2, LibraryTestCase, child_environment, oscnet, raw


def names_of(function):
    """Every name a name function gives, read here code by code."""
    names, code = {}, 0
    while function(code) is not None:
        names[function(code).decode()] = code
        code += 1
    return names


class PublicTablesTest(LibraryTestCase):
    def test_the_tables_are_the_librarys(self):
        library = raw()
        activations = dict(names_of(library.oscnet_activation_name), none=-1)
        self.assertEqual(oscnet.ACTIVATIONS, activations)
        self.assertEqual(oscnet.OPTIMIZERS, names_of(library.oscnet_optimizer_name))
        self.assertEqual(oscnet.LOSSES, names_of(library.oscnet_loss_name))
        # What the library names today, in the header's codes.
        self.assertEqual(
            oscnet.ACTIVATIONS, {"relu": 0, "sigmoid": 1, "tanh": 2, "lee": 3, "none": -1}
        )
        self.assertEqual(oscnet.OPTIMIZERS, {"gd": 0, "adagrad": 1, "adam": 2, "momentum": 3})
        self.assertEqual(oscnet.LOSSES, {"squared_error": 0, "softmax": 1})

    def test_each_table_is_one_dict_wherever_it_is_read(self):
        from oscnet import LOSSES
        from oscnet.network import OPTIMIZERS

        self.assertIs(oscnet.LOSSES, LOSSES)
        self.assertIs(oscnet.OPTIMIZERS, OPTIMIZERS)
        self.assertIs(oscnet.ACTIVATIONS, oscnet.network.ACTIVATIONS)
        for name in ("ACTIVATIONS", "OPTIMIZERS", "LOSSES"):
            self.assertIn(name, dir(oscnet))
        with self.assertRaises(AttributeError):
            oscnet.NO_SUCH_TABLE
        with self.assertRaises(AttributeError):
            oscnet.weakref  # a module the package uses inside, not one of its names

    def test_changing_a_public_table_changes_nothing_inside(self):
        oscnet.OPTIMIZERS["sgd"] = 0
        self.addCleanup(oscnet.OPTIMIZERS.pop, "sgd")
        with oscnet.Network().build(3, 2, [(4, "relu")], seed=1) as net:
            with self.assertRaisesRegex(ValueError, "'sgd'"):
                net.train(X3, Y2, optimizer="sgd")

    def run_child(self, script, environment):
        result = subprocess.run(
            [sys.executable, "-c", script],
            env=environment,
            capture_output=True,
            text=True,
            timeout=60,
        )
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.splitlines()

    def test_importing_the_package_does_not_load_the_library(self):
        script = (
            "import oscnet\n"
            "from oscnet import _library\n"
            "print(_library._loaded is None, 'LOSSES' in vars(oscnet))\n"
            "print(sorted(oscnet.LOSSES))\n"
            "print(_library._loaded is None, 'LOSSES' in vars(oscnet))\n"
        )
        self.assertEqual(
            self.run_child(script, child_environment()),
            ["True False", "['softmax', 'squared_error']", "False True"],
        )

    def test_without_a_library_the_package_imports_and_the_tables_say_why(self):
        missing = os.path.join(tempfile.gettempdir(), "no-such-dir", "liboscnet.so")
        script = (
            "import oscnet\n"
            "print(oscnet.__version__ == '.'.join(map(str, oscnet._library.VERSION)))\n"
            "try:\n"
            "    oscnet.ACTIVATIONS\n"
            "except oscnet.OscnetError as error:\n"
            "    print(type(error).__name__, sys_path in str(error))\n"
        ).replace("sys_path", repr(missing))
        environment = dict(child_environment(), OSCNET_LIBRARY=missing)
        self.assertEqual(self.run_child(script, environment), ["True", "OscnetError True"])


class LibraryNamesTest(LibraryTestCase):
    """A library that names its codes otherwise, made by replacing its name functions."""

    def rename(self, function, names):
        """Makes the library's `function` give `names` for codes 0, 1, ... and NULL after."""
        encoded = [name.encode() for name in names]
        setattr(self.library, function,
                lambda code: encoded[code] if 0 <= code < len(encoded) else None)

    def record(self, function, argument):
        """Notes argument `argument` of each call of the library's `function`."""
        real, seen = getattr(self.library, function), []

        def noted(*arguments):
            seen.append(arguments[argument])
            return real(*arguments)

        setattr(self.library, function, noted)
        return seen

    def test_optimizer_names_follow_the_library(self):
        self.rename("oscnet_optimizer_name", ["gd", "adagrad", "adam", "momentum", "lion"])
        codes = self.record("oscnet_train", 5)
        with oscnet.Network().build(3, 2, [(4, "relu")], seed=1) as net:
            net.train(X3, Y2, optimizer="lion")  # the real library refuses 4: a NaN loss
            net.train(X3, Y2, optimizer=4)
            with self.assertRaisesRegex(ValueError, "'gd', 'adagrad', 'adam', 'momentum', 'lion'"):
                net.train(X3, Y2, optimizer="sgd")
            with self.assertRaisesRegex(ValueError, "4 \\(lion\\)"):
                net.train(X3, Y2, optimizer=5)
        self.assertEqual(codes, [4, 4])

    def test_names_the_library_does_not_give_are_refused(self):
        self.rename("oscnet_optimizer_name", ["descent", "sums"])
        codes = self.record("oscnet_train", 5)
        with oscnet.Network().build(3, 2, [(4, "relu")], seed=1) as net:
            for gone in ("gd", "adam", "momentum"):
                with self.subTest(gone), self.assertRaises(ValueError) as caught:
                    net.train(X3, Y2, optimizer=gone)
                self.assertIn("'descent', 'sums'", str(caught.exception))
                self.assertNotIn("adagrad", str(caught.exception))
            net.train(X3, Y2, optimizer="sums")
            net.train(X3, Y2, optimizer="descent")
        self.assertEqual(codes, [1, 0])

    def test_activation_names_follow_the_library(self):
        self.rename("oscnet_activation_name", ["relu", "sigmoid", "tanh", "lee", "gelu"])
        codes = self.record("oscnet_create", 4)
        with oscnet.Network().build(3, 2, [(4, "gelu"), (3, "none"), (2, 4)], seed=1) as net:
            self.assertEqual(net.layers, ((4, "gelu"), (3, "none"), (2, "gelu")))
            self.assertEqual(list(codes[0][:3]), [4, -1, 4])
        with self.assertRaisesRegex(ValueError, "'lee', 'gelu', 'none'"):
            oscnet.Network().build(3, 2, [(4, "swish")])

    def test_loss_names_follow_the_library(self):
        self.rename("oscnet_loss_name", ["squared_error", "softmax", "hinge"])
        codes = self.record("oscnet_set_loss", 1)
        # The real library has no loss 2: its refusal comes back as a ValueError, and the
        # network made for the build is destroyed (LibraryTestCase checks).
        with self.assertRaisesRegex(ValueError, "'hinge' loss was refused.*loss 2"):
            oscnet.Network().build(3, 2, [(4, "relu")], loss="hinge")
        self.assertEqual((self.library.created, self.library.live), (1, 0))
        with self.assertRaisesRegex(ValueError, "'softmax', 'hinge'"):
            oscnet.Network().build(3, 2, [(4, "relu")], loss="hingeloss")
        self.assertEqual(codes, [2])

    def test_model_files_are_read_in_the_librarys_names(self):
        # The library reads model files: a loaded network describes itself in the names of
        # its name functions, and a name they lack is refused with their list.
        library = raw()
        activations = list(names_of(library.oscnet_activation_name))
        document = {"format": "oscnet-weights", "version": 1, "inputs": 1, "outputs": 2,
                    "layers": [{"units": 1, "activation": activations[-1]}],
                    "loss": list(names_of(library.oscnet_loss_name))[-1], "params": [0.0] * 6}
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "net.json")

            def load(**changes):
                with open(path, "w", encoding="utf-8") as stream:
                    json.dump(dict(document, **changes), stream)
                return oscnet.Network.load(path)

            with load() as net:
                self.assertEqual(net.layers, ((1, activations[-1]),))
                self.assertEqual(net.loss, document["loss"])
            with self.assertRaises(ValueError) as caught:
                load(layers=[{"units": 1, "activation": "gelu"}])
            self.assertIn(path, str(caught.exception))
            self.assertIn(", ".join(activations) + " or none", str(caught.exception))
        self.assertEqual(self.library.live, 0)

    def test_the_names_are_read_once_per_library(self):
        asked = self.record("oscnet_optimizer_name", 0)
        with oscnet.Network().build(3, 2, [(4, "relu")], seed=1) as net:
            net.train(X3, Y2, optimizer="adam")
            read = len(asked)
            net.train(X3, Y2, optimizer="momentum")
            net.train(X3, Y2, optimizer="gd")
        self.assertEqual(asked[:read], list(range(read)))  # codes 0, 1, ... up to the NULL
        self.assertEqual(len(asked), read)

    def test_a_name_function_that_never_ends_is_an_error(self):
        setattr(self.library, "oscnet_loss_name", lambda code: b"same")
        with self.assertRaisesRegex(oscnet.OscnetError, "more than .* losses"):
            oscnet.Network().build(3, 2, [(4, "relu")])
        self.assertEqual(self.library.created, 0)


class ProcessLibraryTest(LibraryTestCase):
    def test_the_public_tables_come_from_the_process_library(self):
        # Read afresh while a test's stand-in library names one rule only: the stand-in does
        # not leak into oscnet.OPTIMIZERS.
        for module in (oscnet, oscnet.network):
            if "OPTIMIZERS" in vars(module):
                self.addCleanup(setattr, module, "OPTIMIZERS", vars(module).pop("OPTIMIZERS"))
            else:
                self.addCleanup(vars(module).pop, "OPTIMIZERS", None)
        self.library.oscnet_optimizer_name = lambda code: b"only" if code == 0 else None
        self.assertEqual(oscnet.OPTIMIZERS, names_of(raw().oscnet_optimizer_name))
        self.assertIs(_library.load_library(), raw())
