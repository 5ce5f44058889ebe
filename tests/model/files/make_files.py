"""Writes the model files in this folder as oscnet-train and the Python package write them, each
with a CSV of rows and what the writer predicted for them from that file, for the library's tests
to load and compare.

    OSCNET_TRAIN=build/trainer/oscnet-train OSCNET_LIBRARY=build/liboscnet.so \
        PYTHONPATH=python python3 tests/model/files/make_files.py

Run from the top of the repository. The files are kept as written: they stand for what the
writers wrote at the time, which the library must go on loading.
"""

import csv
import os
import subprocess
import sys
import tempfile

import oscnet

HERE = os.path.dirname(os.path.abspath(__file__))
TRAIN = os.environ["OSCNET_TRAIN"]


def here(name):
    return os.path.join(HERE, name)


def train(*arguments):
    subprocess.run([TRAIN, "--quiet", *arguments], check=True, stdout=subprocess.DEVNULL)


def first_rows(source, target, count, dropped):
    """The first `count` rows of `source` without the columns `dropped`."""
    with open(source, newline="", encoding="utf-8") as stream:
        rows = list(csv.reader(stream))
    keep = [i for i, name in enumerate(rows[0]) if name not in dropped]
    with open(target, "w", newline="", encoding="utf-8") as stream:
        csv.writer(stream, lineterminator="\n").writerows(
            [[row[i] for i in keep] for row in rows[: count + 1]])


def trainer_files(scratch):
    # A regression: input and target names, the squared error.
    train("--data", "examples/data/fuel.csv", "--target", "l_per_100km", "--epochs", "30",
          "--save", here("trainer_fuel.json"))
    rows = os.path.join(scratch, "fuel_rows.csv")
    first_rows("examples/data/fuel.csv", rows, 12, {"l_per_100km"})
    train("--predict", rows, "--load", here("trainer_fuel.json"),
          "--output", here("trainer_fuel_predicted.csv"))
    # Classes: class names; the predictions are the classes' labels. Trained on the squared
    # error (the trainer's default for classes when the file was written), and on the softmax
    # (its default since), whose file has the loss key.
    rows = os.path.join(scratch, "fruit_rows.csv")
    first_rows("examples/data/fruit.csv", rows, 12, {"fruit"})
    for name, loss in (("trainer_fruit", "squared_error"), ("trainer_fruit_softmax", "softmax")):
        train("--data", "examples/data/fruit.csv", "--classify", "fruit", "--epochs", "400",
              "--layers", "6:tanh,5:relu", "--loss", loss, "--save", here(name + ".json"))
        train("--predict", rows, "--load", here(name + ".json"), "--classify", "fruit",
              "--output", here(name + "_predicted.csv"))


def python_file(name, inputs, outputs, layers, loss, seed, rows):
    """Builds a network with the package, trains it a little, saves it, and writes the rows with
    what the network loaded back from the file (with `seed`) predicts for them, in order."""
    with oscnet.Network() as net:
        net.build(inputs=inputs, outputs=outputs, layers=layers, seed=seed, loss=loss)
        target = [1.0] + [0.0] * (outputs - 1)
        for row in rows:
            net.train(row, target, iterations=3, learning_rate=0.05)
        net.save(here(name + ".json"))
    with oscnet.Network.load(here(name + ".json"), seed=seed) as loaded:
        predicted = [loaded.predict(row) for row in rows]
    with open(here(name + "_predicted.csv"), "w", encoding="utf-8") as stream:
        stream.write(",".join([f"x{i + 1}" for i in range(inputs)] +
                              [f"y{j + 1}" for j in range(outputs)]) + "\n")
        for row, out in zip(rows, predicted):
            stream.write(",".join(repr(float(v)) for v in list(row) + list(out)) + "\n")


def python_files():
    rows = [[0.5, -0.25, 1.5], [-1.0, 0.0, 0.75], [2.0, 1.0, -0.5], [0.0, 0.0, 0.0]]
    # No names and no loss key; a Lee layer, whose draws the seed decides, and a layer of none.
    python_file("python_plain", 3, 2, [(5, "relu"), (4, "lee"), (3, "none")], "squared_error",
                11, rows)
    # The loss key.
    python_file("python_softmax", 3, 3, [(4, "tanh"), (3, "sigmoid")], "softmax", 5, rows)


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as scratch:
        trainer_files(scratch)
    python_files()
    print("written to", HERE, file=sys.stderr)
