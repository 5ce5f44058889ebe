"""The trainer against a C host of the library alone (tests/host/fit_host.c): the trainer fits
through oscnet_fit and saves and loads through the library, so a host that makes the same calls on
the same rows ends with the same weights, bit for bit, and predicts what the trainer predicts."""

import csv
import os
import random
import subprocess
import unittest

from cli_support import TIMEOUT, Workspace, sin_rows


def host(*arguments):
    emulator = os.environ.get("OSCNET_TRAIN_EMULATOR", "").split()
    return subprocess.run([*emulator, os.environ["OSCNET_FIT_HOST"], *map(str, arguments)],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=TIMEOUT)


class LibraryHost(Workspace):
    def setUp(self):
        super().setUp()
        # Units far from [-1, 1]: the scaling folded into the saved weights shows.
        rows = [(10 * a + 50, b - 3, 100 * y + 7) for a, b, y in sin_rows(90, seed=3)]
        self.data = self.write_csv("sin.csv", rows, header=["a", "b", "y"])

    def test_the_trainer_and_a_host_fit_the_same_weights(self):
        cases = [
            # The trainer's split drawn at random, as the library draws its validation rows.
            (("--split", "random"), "validation_fraction=0.2 validation_split=random", 1),
            (("--split", "tail", "--batch-size", 4, "--optimizer", "adam", "--scale", "standard",
              "--in-order"),
             "validation_fraction=0.2 validation_split=tail batch_size=4 optimizer=adam "
             "scale=standard shuffle=false", 1),
            (("--validation-fraction", 0, "--layers", "5:lee,3:relu"), "validation_fraction=0", 7),
        ]
        for extra, options, seed in cases:
            with self.subTest(extra=extra):
                saved = self.path("trained.json")
                self.run_ok("--data", self.data, "--test-fraction", 0, "--epochs", 25, "--lr",
                            0.02, "--quiet", "--save", saved, "--layers", "6:tanh,4:relu",
                            "--seed", seed, *extra)
                fitted = host("fit", self.data, saved, seed,
                              f"epochs=25 learning_rate=0.02 seed={seed} {options}")
                self.assertEqual(fitted.returncode, 0, fitted.stderr)
                self.assertIn("the same", fitted.stdout)

    def test_the_estimator_fits_the_trainers_and_the_hosts_weights(self):
        try:
            import numpy
            from oscnet.sklearn import OscnetRegressor
        except ImportError as missing:
            self.skipTest(f"the estimator needs numpy and scikit-learn ({missing})")
        with open(self.data, newline="", encoding="utf-8") as stream:
            table = numpy.array([[float(v) for v in row] for row in list(csv.reader(stream))[1:]])
        for batch, seed in ((1, 1), (4, 5)):
            with self.subTest(batch_size=batch, seed=seed):
                common = ("--epochs", 25, "--lr", 0.02, "--layers", "6:tanh,4:relu", "--seed",
                          seed, "--batch-size", batch, "--optimizer", "adam")
                by_trainer = self.path("trainer.json")
                self.run_ok("--data", self.data, "--test-fraction", 0, "--quiet", "--save",
                            by_trainer, *common)
                estimator = OscnetRegressor(hidden_layers=((6, "tanh"), (4, "relu")), epochs=25,
                                            learning_rate=0.02, batch_size=batch,
                                            optimizer="adam", random_state=seed)
                estimator.fit(table[:, :2], table[:, 2])
                by_estimator = self.path("estimator.json")
                estimator.network_.save(by_estimator)
                # Every other option is the three doors' common default.
                options = f"epochs=25 learning_rate=0.02 seed={seed} batch_size={batch} optimizer=adam"
                for saved in (by_trainer, by_estimator):
                    fitted = host("fit", self.data, saved, seed, options)
                    self.assertEqual(fitted.returncode, 0, fitted.stderr)
                    self.assertIn("the same", fitted.stdout)

    def test_a_host_predicts_what_the_trainer_predicts(self):
        saved = self.path("trained.json")
        self.run_ok("--data", self.data, "--epochs", 20, "--lr", 0.02, "--quiet", "--layers",
                    "5:lee,4:tanh", "--seed", 3, "--save", saved)
        draw = random.Random(5)
        rows = [(draw.uniform(40, 60), draw.uniform(-3, -2)) for _ in range(40)]
        inputs = self.write_csv("inputs.csv", rows, header=["a", "b"])
        for seed in (1, 9):
            with self.subTest(seed=seed):
                predicted = self.run_ok("--load", saved, "--predict", inputs, "--seed", seed)
                trainer = [float(row["y"]) for row in csv.DictReader(predicted.out.splitlines())]
                hosted = host("predict", saved, inputs, seed)
                self.assertEqual(hosted.returncode, 0, hosted.stderr)
                self.assertEqual([float(line) for line in hosted.stdout.split()], trainer)

    def test_a_host_classes_rows_as_the_trainers_softmax_network_does(self):
        draw = random.Random(6)
        rows = []
        for _ in range(120):
            label = draw.randrange(3)
            rows.append((draw.gauss(label, 0.6), draw.gauss(-label, 0.6), ["low", "mid", "high"][label]))
        path = self.path("classes.csv")
        with open(path, "w", newline="", encoding="utf-8") as stream:
            writer = csv.writer(stream)
            writer.writerow(["a", "b", "kind"])
            writer.writerows(rows)
        saved = self.path("classes.json")
        trained = self.run_ok("--data", path, "--classify", "kind", "--loss", "softmax",
                              "--epochs", 30, "--lr", 0.02, "--quiet", "--save", saved)
        self.assertIn("softmax", trained.out)
        inputs = self.write_csv("points.csv", [row[:2] for row in rows[:50]], header=["a", "b"])
        predicted = self.run_ok("--load", saved, "--predict", inputs)
        classes = [row["class"] for row in csv.DictReader(predicted.out.splitlines())]
        self.assertEqual(len(classes), 50)
        hosted = host("predict", saved, inputs, 1)
        self.assertEqual(hosted.returncode, 0, hosted.stderr)
        self.assertEqual(hosted.stdout.split(), classes)
        # Mostly right: the network learned the classes, so the comparison means something.
        truth = [row[2] for row in rows[:50]]
        self.assertGreater(sum(a == b for a, b in zip(classes, truth)), 35)


if __name__ == "__main__":
    unittest.main()
