"""Files the Python package writes now, loaded by the library: the library writes them again byte
for byte and predicts what the package's own network predicts, and what the library writes the
package reads. Run by ctest with OSCNET_LIBRARY set to the library built and PYTHONPATH to the
package."""

import ctypes
import os
import tempfile
import unittest

import oscnet


def library():
    lib = ctypes.CDLL(os.environ["OSCNET_LIBRARY"])
    lib.oscnet_load.restype = ctypes.c_void_p
    lib.oscnet_load.argtypes = [ctypes.c_char_p, ctypes.c_uint]
    lib.oscnet_save.restype = ctypes.c_int
    lib.oscnet_save.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.oscnet_save_buffer.restype = ctypes.c_int
    lib.oscnet_save_buffer.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_longlong,
                                       ctypes.POINTER(ctypes.c_longlong)]
    lib.oscnet_predict.restype = ctypes.c_int
    lib.oscnet_predict.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double),
                                   ctypes.POINTER(ctypes.c_double)]
    lib.oscnet_destroy.argtypes = [ctypes.c_void_p]
    lib.oscnet_last_error.restype = ctypes.c_char_p
    lib.oscnet_last_status.restype = ctypes.c_int
    return lib


LIB = library()

# Layers of every activation, with and without the softmax, with a seed for the Lee draws.
NETWORKS = [
    (3, 2, [(5, "relu"), (4, "lee"), (3, "none")], "squared_error", 11),
    (2, 3, [(4, "tanh"), (3, "sigmoid")], "softmax", 5),
    (1, 1, [(1, "sigmoid")], "squared_error", 0),
]
ROWS = [[0.5, -0.25, 1.5], [-1.0, 0.0, 0.75], [2.0, 1.0, -0.5], [0.0, 0.0, 0.0]]


class PythonFiles(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)

    def path(self, name):
        return os.path.join(self.directory.name, name)

    def text_of(self, handle):
        length = ctypes.c_longlong(-1)
        self.assertEqual(LIB.oscnet_save_buffer(handle, None, 0, ctypes.byref(length)), 0)
        buffer = ctypes.create_string_buffer(length.value + 1)
        self.assertEqual(LIB.oscnet_save_buffer(handle, buffer, length.value + 1, None), 0)
        return buffer.raw[: length.value]

    def predict(self, handle, row, outputs):
        x = (ctypes.c_double * len(row))(*row)
        y = (ctypes.c_double * outputs)()
        self.assertEqual(LIB.oscnet_predict(handle, x, y), 0)
        return list(y)

    def test_files_the_package_writes_load_and_are_written_again_alike(self):
        for inputs, outputs, layers, loss, seed in NETWORKS:
            with self.subTest(layers=layers, loss=loss):
                path = self.path("package.json")
                with oscnet.Network() as net:
                    net.build(inputs=inputs, outputs=outputs, layers=layers, seed=seed, loss=loss)
                    for row in ROWS:
                        net.train(row[:inputs], [1.0] + [0.0] * (outputs - 1), iterations=2,
                                  learning_rate=0.1)
                    net.save(path)
                with open(path, "rb") as stream:
                    written = stream.read()
                handle = LIB.oscnet_load(path.encode(), seed)
                self.assertTrue(handle, LIB.oscnet_last_error())
                self.addCleanup(LIB.oscnet_destroy, handle)
                self.assertEqual(self.text_of(handle), written)
                # Both freshly made with the seed: the same draws, the same outputs.
                with oscnet.Network.load(path, seed=seed) as package:
                    for row in ROWS:
                        self.assertEqual(self.predict(handle, row[:inputs], outputs),
                                         list(package.predict(row[:inputs])))

    def test_files_the_library_writes_the_package_reads(self):
        path = self.path("from_package.json")
        with oscnet.Network() as net:
            net.build(inputs=2, outputs=3, layers=[(4, "tanh")], seed=3, loss="softmax")
            net.save(path)
            expected = net.get_params()
        handle = LIB.oscnet_load(path.encode(), 3)
        self.assertTrue(handle, LIB.oscnet_last_error())
        self.addCleanup(LIB.oscnet_destroy, handle)
        again = self.path("from_library.json")
        self.assertEqual(LIB.oscnet_save(handle, again.encode()), 0, LIB.oscnet_last_error())
        with oscnet.Network.load(again, seed=3) as loaded:
            self.assertEqual(loaded.get_params(), expected)
            self.assertEqual(loaded.loss, "softmax")

    def test_a_missing_file_and_a_malformed_one_tell_their_status(self):
        self.assertFalse(LIB.oscnet_load(self.path("missing.json").encode(), 1))
        self.assertEqual(LIB.oscnet_last_status(), -4)
        self.assertIn(b"No such file or directory", LIB.oscnet_last_error())
        with open(self.path("bad.json"), "w", encoding="utf-8") as stream:
            stream.write('{"format": "oscnet-weights", "version": 1}')
        self.assertFalse(LIB.oscnet_load(self.path("bad.json").encode(), 1))
        self.assertEqual(LIB.oscnet_last_status(), -1)
        self.assertIn(b'missing "inputs"', LIB.oscnet_last_error())


if __name__ == "__main__":
    unittest.main()
