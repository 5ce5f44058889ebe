#!/usr/bin/env python3
"""Python's Network.build and fit beside oscnet-train on the same rows, each a whole process.

The rows: --rows rows of 10 inputs in [-1, 1] and one smooth target, written once as .npy files
(for Python) and as a CSV (for the trainer). Python loads the arrays, builds a 16:tanh,8:tanh
network and fits it for --epochs epochs without validation rows; the trainer reads the CSV and
trains the same layers with --validation-fraction 0 --test-fraction 0. Both use the library's
other defaults (gradient descent, rate 0.001, one row per step, shuffled, min-max scaled).

The two run in turn, --repeats times each after one run apiece not counted; the figures are
the medians of processor time (user + system, of the child alone, so that on a shared machine
the time others take does not count) and wall time, and of the ratio Python / trainer pair by
pair. The library is the one OSCNET_LIBRARY names, or build/liboscnet.so; the trainer is
build/trainer/oscnet-train unless --trainer says otherwise. Needs numpy (python3-numpy).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAYERS = "16:tanh,8:tanh"

FIT = """
import sys
import numpy
import oscnet
x, y = numpy.load(sys.argv[1]), numpy.load(sys.argv[2])
with oscnet.Network().build(x.shape[1], 1, [(16, "tanh"), (8, "tanh")], seed=1) as net:
    net.fit(x, y, epochs=int(sys.argv[3]), validation_fraction=0)
"""


def write_rows(folder, rows):
    generator = numpy.random.default_rng(7)
    x = generator.uniform(-1, 1, size=(rows, 10))
    y = numpy.sin(x[:, 0]) + x[:, 1] * x[:, 2] - 0.5 * x[:, 3] + 0.1 * x[:, 4:].sum(axis=1)
    paths = [os.path.join(folder, name) for name in ("x.npy", "y.npy", "rows.csv")]
    numpy.save(paths[0], x)
    numpy.save(paths[1], y)
    header = ",".join([f"x{i}" for i in range(10)] + ["y"])
    numpy.savetxt(paths[2], numpy.column_stack([x, y]), delimiter=",", header=header,
                  comments="", fmt="%.17g")
    return paths


def timed(command, environment):
    """(processor seconds, wall seconds) of one run of command, which must succeed."""
    started = time.perf_counter()
    child = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - started
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{command[0]} failed with status {child.returncode}")
    return usage.ru_utime + usage.ru_stime, wall


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rows", type=int, default=100_000)
    parser.add_argument("--epochs", type=int, default=5)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--trainer", default=os.path.join(ROOT, "build/trainer/oscnet-train"))
    arguments = parser.parse_args()
    environment = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python"))
    environment.setdefault("OSCNET_LIBRARY", os.path.join(ROOT, "build/liboscnet.so"))
    with tempfile.TemporaryDirectory() as folder:
        x_path, y_path, csv_path = write_rows(folder, arguments.rows)
        epochs = str(arguments.epochs)
        commands = {
            "python": [sys.executable, "-c", FIT, x_path, y_path, epochs],
            "trainer": [arguments.trainer, "--data", csv_path, "--epochs", epochs,
                        "--validation-fraction", "0", "--test-fraction", "0",
                        "--layers", LAYERS, "--quiet"],
        }
        runs = {name: [] for name in commands}
        for counted in [False] + [True] * arguments.repeats:
            for name, command in commands.items():
                figures = timed(command, environment)
                if counted:
                    runs[name].append(figures)
    print(f"{arguments.rows} rows x 10 inputs, {arguments.epochs} epochs, layers {LAYERS}, "
          f"medians of {arguments.repeats} runs each")
    for name, figures in runs.items():
        cpu = statistics.median(f[0] for f in figures)
        wall = statistics.median(f[1] for f in figures)
        print(f"  {name:8} processor {cpu:7.3f} s   wall {wall:7.3f} s")
    pairs = list(zip(runs["python"], runs["trainer"]))
    cpu_ratio = statistics.median(p[0] / t[0] for p, t in pairs)
    wall_ratio = statistics.median(p[1] / t[1] for p, t in pairs)
    print(f"  python / trainer: processor {cpu_ratio:.3f}, wall {wall_ratio:.3f}")


if __name__ == "__main__":
    main()
