#!/usr/bin/python3
"""Runs oscnet-train on every trial set and compares it with simple baselines on the test rows.

    /usr/bin/python3 scripts/make-trial-data.py /tmp/trial
    /usr/bin/python3 scripts/evaluate-defaults.py build/trainer/oscnet-train /tmp/trial

Each set is trained with oscnet-train's defaults (plus any options after --, for trying other
settings, and --table/--series/--classes options for one kind of set only). The baselines see
exactly the rows oscnet-train trains and tests on:

- tables are shuffled here, with a fixed seed, and held out from the end (--split tail), which
  is a random split whose test rows this script knows;
- series are given to --lags and --horizon, or, with --lag-columns, turned into lag columns
  here;
- classes are given to --classify and read back from --output, or, with --one-hot, given as
  one target column per class and predicted from the --save'd weights through the Python
  package (set OSCNET_LIBRARY to the library).

Baselines: the training mean, "next value = current value" for series, least-squares linear
regression, softmax regression for classes, the majority class, and a small multilayer
perceptron written here (the hidden units of oscnet's default, tanh, Adam, early stopping on a
tenth of the training rows). The table gives test NRMSE (RMSE over the deviation of the test
targets) or accuracy, and whether oscnet beats the naive baselines and comes within 10% of the
perceptron's RMSE (tables, series) or 3 points of the better of the two classifiers.

Each run's time is the trainer process's own CPU seconds (user and system, from wait4), with its
wall seconds beside them, and the sums at the bottom: a rule that reaches the same error in
fewer epochs shows as faster. CPU time is the one compared, because runs go side by side
(--jobs) with the baselines and with whatever else the machine does, which stretches wall time
but not the cycles the trainer itself uses.

    evaluate-defaults.py TRAINER DATA --compare "" "--optimizer adam --lr 0.003"

runs every set once per quoted setting ("" is the defaults), computes the baselines once, and
prints each setting's figure, epoch and CPU seconds side by side, then checks every setting
against the first: no set more than 2% worse in NRMSE (or 1 point in accuracy), and a sum of
CPU times that does not grow. A setting may start with the path of another oscnet-train, which
then runs it (an older build, say). --markdown also prints the comparison as a Markdown table,
as in docs/trainer-defaults.md.
"""

import argparse
import concurrent.futures
import csv
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

TEST_FRACTION = 0.2
SHUFFLE_SEED = 7
MLP_HIDDEN = (16, 8)


def read_table(path):
    with open(path, newline="") as handle:
        rows = list(csv.reader(handle))
    return rows[0], rows[1:]


def write_rows(path, header, rows):
    with open(path, "w", newline="") as handle:
        out = csv.writer(handle, lineterminator="\n")
        out.writerow(header)
        out.writerows(rows)


def test_count(rows):
    return int(np.floor(TEST_FRACTION * rows + 0.5))


# --- baselines ---------------------------------------------------------------------------


def standardise(train, *others):
    mean = train.mean(axis=0)
    deviation = train.std(axis=0)
    deviation[deviation == 0] = 1.0
    return [(a - mean) / deviation for a in (train,) + others]


def linear_fit(x_train, y_train, x_test):
    xs_train, xs_test = standardise(x_train, x_test)
    a = np.column_stack([xs_train, np.ones(len(xs_train))])
    coef, *_ = np.linalg.lstsq(a, y_train, rcond=None)
    return np.column_stack([xs_test, np.ones(len(xs_test))]) @ coef


def softmax(z):
    z = z - z.max(axis=1, keepdims=True)
    e = np.exp(z)
    return e / e.sum(axis=1, keepdims=True)


def softmax_regression(x_train, labels, classes, x_test, steps=3000, l2=1e-4):
    xs_train, xs_test = standardise(x_train, x_test)
    a = np.column_stack([xs_train, np.ones(len(xs_train))])
    onehot = np.eye(classes)[labels]
    w = np.zeros((a.shape[1], classes))
    m = np.zeros_like(w)
    v = np.zeros_like(w)
    for t in range(1, steps + 1):
        grad = a.T @ (softmax(a @ w) - onehot) / len(a) + l2 * w
        m = 0.9 * m + 0.1 * grad
        v = 0.999 * v + 0.001 * grad ** 2
        w -= 0.05 * (m / (1 - 0.9 ** t)) / (np.sqrt(v / (1 - 0.999 ** t)) + 1e-8)
    return np.column_stack([xs_test, np.ones(len(xs_test))]) @ w


class Perceptron:
    """Two tanh hidden layers, a linear output (softmax cross-entropy for classes), trained
    with Adam on mini-batches; keeps the weights of the best validation loss."""

    def __init__(self, inputs, outputs, rng, classify):
        widths = (inputs,) + MLP_HIDDEN + (outputs,)
        self.weights = [rng.normal(0.0, np.sqrt(1.0 / a), (a, b)) for a, b in
                        zip(widths[:-1], widths[1:])]
        self.biases = [np.zeros(b) for b in widths[1:]]
        self.classify = classify

    def forward(self, x):
        activations = [x]
        for i, (w, b) in enumerate(zip(self.weights, self.biases)):
            z = activations[-1] @ w + b
            activations.append(z if i == len(self.weights) - 1 else np.tanh(z))
        return activations

    def loss(self, x, y):
        out = self.forward(x)[-1]
        if self.classify:
            return -np.mean(np.log(softmax(out)[np.arange(len(y)), y] + 1e-12))
        return np.mean((out - y) ** 2)

    def gradients(self, x, y):
        activations = self.forward(x)
        out = activations[-1]
        if self.classify:
            delta = (softmax(out) - np.eye(out.shape[1])[y]) / len(x)
        else:
            delta = 2 * (out - y) / len(x)
        grads = []
        for i in reversed(range(len(self.weights))):
            grads.append((activations[i].T @ delta, delta.sum(axis=0)))
            if i > 0:
                delta = (delta @ self.weights[i].T) * (1 - activations[i] ** 2)
        return list(reversed(grads))

    def fit(self, x, y, x_valid, y_valid, rng, lr=1e-3, batch=32, epochs=1000, patience=30,
            l2=1e-4):
        params = self.weights + self.biases
        m = [np.zeros_like(p) for p in params]
        v = [np.zeros_like(p) for p in params]
        best = (np.inf, None)
        waited = 0
        t = 0
        for _ in range(epochs):
            order = rng.permutation(len(x))
            for start in range(0, len(x), batch):
                rows = order[start:start + batch]
                grads = self.gradients(x[rows], y[rows])
                flat = [g for g, _ in grads] + [g for _, g in grads]
                t += 1
                for k, (p, g) in enumerate(zip(params, flat)):
                    g = g + l2 * p if k < len(self.weights) else g
                    m[k] = 0.9 * m[k] + 0.1 * g
                    v[k] = 0.999 * v[k] + 0.001 * g * g
                    p -= lr * (m[k] / (1 - 0.9 ** t)) / (np.sqrt(v[k] / (1 - 0.999 ** t)) + 1e-8)
            loss = self.loss(x_valid, y_valid)
            if loss < best[0] - 1e-9:
                best = (loss, [p.copy() for p in params])
                waited = 0
            else:
                waited += 1
                if waited > patience:
                    break
        for p, kept in zip(params, best[1]):
            p[...] = kept
        return self


def perceptron(x_train, y_train, x_test, classify, classes=0, time_ordered=False, seed=1):
    """Test outputs of the perceptron: predictions in the target's units, or class scores."""
    rng = np.random.default_rng(seed)
    xs_train, xs_test = standardise(x_train, x_test)
    valid = max(1, len(x_train) // 10)
    order = np.arange(len(x_train)) if time_ordered else rng.permutation(len(x_train))
    fit_rows, valid_rows = order[:-valid], order[-valid:]
    if classify:
        net = Perceptron(x_train.shape[1], classes, rng, True)
        net.fit(xs_train[fit_rows], y_train[fit_rows], xs_train[valid_rows], y_train[valid_rows],
                rng)
        return net.forward(xs_test)[-1]
    mean, deviation = y_train.mean(), y_train.std() or 1.0
    ys = ((y_train - mean) / deviation)[:, None]
    net = Perceptron(x_train.shape[1], 1, rng, False)
    net.fit(xs_train[fit_rows], ys[fit_rows], xs_train[valid_rows], ys[valid_rows], rng)
    return net.forward(xs_test)[-1][:, 0] * deviation + mean


def nrmse(predicted, truth):
    return float(np.sqrt(np.mean((predicted - truth) ** 2)) / truth.std())


# --- running oscnet-train --------------------------------------------------------------


def run_trainer(trainer, arguments, timeout=3600):
    """Runs the trainer; returns its report (None if it failed), the error's last line, and its
    CPU seconds (user and system, of this child alone) and wall seconds."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        started = time.perf_counter()
        child = subprocess.Popen([trainer] + arguments + ["--quiet"], stdout=out, stderr=err)
        # wait4 gives the resources of this child only; RUSAGE_CHILDREN would mix in the runs
        # that other threads have waited for meanwhile.
        killer = threading.Timer(timeout, child.kill)
        killer.start()
        try:
            _, status, usage = os.wait4(child.pid, 0)
            child.returncode = os.waitstatus_to_exitcode(status)
        finally:
            killer.cancel()
        wall = time.perf_counter() - started
        cpu = usage.ru_utime + usage.ru_stime
        out.seek(0)
        err.seek(0)
        report = out.read().decode(errors="replace")
        if child.returncode != 0:
            lines = err.read().decode(errors="replace").strip().splitlines()
            return None, (lines or ["exit %d" % child.returncode])[-1], cpu, wall
        return report, None, cpu, wall


def network_test_nrmse(report):
    for line in report.splitlines():
        fields = line.split()
        # The figures' line: "network", then RMSE and NRMSE on the training and test rows.
        if len(fields) == 5 and fields[0] == "network":
            return float(fields[-1]) if fields[-1] != "n/a" else float("nan")
    raise ValueError("no network line in the report:\n" + report)


def best_epoch(report):
    found = re.search(r"best validation loss \S+ at epoch (\d+)", report)
    return int(found.group(1)) if found else None


def epochs_run(report):
    """The epochs the run took: its time goes with these, not with the best epoch."""
    found = (re.search(r"stopped after epoch (\d+)", report)
             or re.search(r"all (\d+) run", report))
    return int(found.group(1)) if found else None


def seeds_mean(runs):
    """One figure for a setting run with several seeds: the mean figure and time, the median
    epochs, the first error."""
    figures = [r["oscnet"] for r in runs]
    failed = any(f is None or np.isnan(f) for f in figures)

    def median(key):
        values = [r[key] for r in runs if r[key] is not None]
        return int(np.median(values)) if values else None

    return {
        "oscnet": None if failed else float(np.mean(figures)),
        "error": next((r["error"] for r in runs if r["error"]), None),
        "epoch": median("epoch"),
        "ran": median("ran"),
        "cpu": float(np.mean([r["cpu"] for r in runs])),
        "wall": float(np.mean([r["wall"] for r in runs])),
        "seeds": runs,
    }


class Trial:
    """One set made ready to train: the data files written, the trainer's arguments for a run
    directory, how to read oscnet's test figure back, and the baselines on the same rows."""

    def __init__(self, name, kind, shape, arguments, figure, baselines):
        self.name, self.kind, self.shape = name, kind, shape
        self.arguments = arguments  # run directory -> the trainer's arguments
        self.figure = figure  # (report, run directory) -> test NRMSE or accuracy
        self.baselines = baselines  # () -> {baseline: test figure}

    def run(self, trainer, extra):
        with tempfile.TemporaryDirectory() as run_dir:
            report, error, cpu, wall = run_trainer(trainer, self.arguments(run_dir) + extra)
            return {
                "oscnet": self.figure(report, run_dir) if report else None,
                "error": error,
                "epoch": best_epoch(report) if report else None,
                "ran": epochs_run(report) if report else None,
                "cpu": cpu,
                "wall": wall,
            }


def table_trial(name, path, work):
    header, rows = read_table(path)
    cells = np.array(rows, dtype=float)
    order = np.random.default_rng(SHUFFLE_SEED).permutation(len(cells))
    cells = cells[order]
    shuffled = os.path.join(work, "data.csv")
    write_rows(shuffled, header, [rows[i] for i in order])
    n_test = test_count(len(cells))
    x, y = cells[:, :-1], cells[:, -1]
    x_train, y_train, x_test, y_test = x[:-n_test], y[:-n_test], x[-n_test:], y[-n_test:]

    def baselines():
        return {
            "mean": nrmse(np.full(n_test, y_train.mean()), y_test),
            "linear": nrmse(linear_fit(x_train, y_train, x_test), y_test),
            "mlp": nrmse(perceptron(x_train, y_train, x_test, False), y_test),
        }

    return Trial(name, "table", f"{len(cells)}x{x.shape[1]}",
                 lambda run_dir: ["--data", shuffled, "--split", "tail"],
                 lambda report, run_dir: network_test_nrmse(report), baselines)


def lagged(values, lags, horizon):
    first = max(lags)
    count = len(values) - first - horizon
    x = np.column_stack([values[first - lag:first - lag + count] for lag in lags])
    y = values[first + horizon:first + horizon + count]
    return x, y


def series_trial(name, path, work, lags, horizon, lag_columns):
    header, rows = read_table(path)
    values = np.array([float(r[-1]) for r in rows])
    x, y = lagged(values, lags, horizon)
    n_test = test_count(len(y))
    if lag_columns:
        data = os.path.join(work, "lagged.csv")
        write_rows(data, [f"lag{lag}" for lag in lags] + ["target"],
                   [list(map(repr, a)) + [repr(b)] for a, b in zip(x, y)])
        arguments = ["--data", data, "--split", "tail"]
    else:
        arguments = ["--data", path, "--target", header[-1], "--lags",
                     ",".join(map(str, lags)), "--horizon", str(horizon)]
    x_train, y_train, x_test, y_test = x[:-n_test], y[:-n_test], x[-n_test:], y[-n_test:]
    current = lags.index(0) if 0 in lags else None

    def baselines():
        return {
            "mean": nrmse(np.full(n_test, y_train.mean()), y_test),
            "naive": nrmse(x_test[:, current], y_test) if current is not None else None,
            # Least squares on the same lags: the forecast to beat when the series is linear.
            "linear": nrmse(linear_fit(x_train, y_train, x_test), y_test),
            "mlp": nrmse(perceptron(x_train, y_train, x_test, False, time_ordered=True),
                         y_test),
        }

    return Trial(name, "series", f"{len(values)} ({len(lags)} lags, h {horizon})",
                 lambda run_dir: arguments, lambda report, run_dir: network_test_nrmse(report),
                 baselines)


def predicted_by_weights(weights, x_test):
    import oscnet  # the package under python/, on PYTHONPATH

    with oscnet.Network.load(weights, seed=1) as network:
        return np.array(network.predict_rows(x_test.tolist()), dtype=float)


def classes_trial(name, path, work, one_hot):
    header, rows = read_table(path)
    order = np.random.default_rng(SHUFFLE_SEED).permutation(len(rows))
    rows = [rows[i] for i in order]
    labels = [r[-1] for r in rows]
    names = sorted(set(labels))
    y = np.array([names.index(label) for label in labels])
    x = np.array([r[:-1] for r in rows], dtype=float)
    n_test = test_count(len(rows))
    x_train, y_train, x_test, y_test = x[:-n_test], y[:-n_test], x[-n_test:], y[-n_test:]
    if one_hot:
        data = os.path.join(work, "onehot.csv")
        write_rows(data, header[:-1] + [f"is_{name}" for name in names],
                   [r[:-1] + ["1" if r[-1] == name else "0" for name in names] for r in rows])

        def arguments(run_dir):
            return ["--data", data, "--targets", str(len(names)), "--split", "tail", "--save",
                    os.path.join(run_dir, "weights.json")]

        def figure(report, run_dir):
            predicted = predicted_by_weights(os.path.join(run_dir, "weights.json"), x_test)
            return float(np.mean(predicted.argmax(axis=1) == y_test))
    else:
        data = os.path.join(work, "shuffled.csv")
        write_rows(data, header, rows)

        def arguments(run_dir):
            return ["--data", data, "--classify", header[-1], "--split", "tail", "--output",
                    os.path.join(run_dir, "predicted.csv")]

        def figure(report, run_dir):
            # The test rows' true label, then the predicted one, end each line.
            _, predicted = read_table(os.path.join(run_dir, "predicted.csv"))
            if len(predicted) != n_test:
                raise RuntimeError(f"{path}: {len(predicted)} test rows predicted, not {n_test}")
            return float(np.mean([r[-1] == r[-2] for r in predicted]))

    def baselines():
        majority = np.bincount(y_train).argmax()
        return {
            "majority": float(np.mean(y_test == majority)),
            # Softmax regression: logistic regression when there are two classes.
            "linear": float(np.mean(softmax_regression(x_train, y_train, len(names), x_test)
                                    .argmax(axis=1) == y_test)),
            "mlp": float(np.mean(perceptron(x_train, y_train, x_test, True, len(names))
                                 .argmax(axis=1) == y_test)),
        }

    return Trial(name, "classes", f"{len(rows)}x{x.shape[1]}, {len(names)} classes", arguments,
                 figure, baselines)


# --- the tables --------------------------------------------------------------------------


def verdict(kind, r):
    if r["oscnet"] is None or np.isnan(r["oscnet"]):
        return "FAILED"
    if kind == "classes":
        beats = r["oscnet"] > r["majority"]
        close = r["oscnet"] >= max(r["linear"], r["mlp"]) - 0.03
        return ("beats naive" if beats else "NOT above majority") + (
            ", close" if close else ", BEHIND")
    naive = [r["mean"]] + ([r["naive"]] if r.get("naive") is not None else [])
    beats = r["oscnet"] < min(naive)
    close = r["oscnet"] <= 1.1 * r["mlp"]
    return ("beats naive" if beats else "NOT below naive") + (", close" if close else ", BEHIND")


def show(value, classes):
    if value is None:
        return "-"
    return f"{value:.3f}" if classes else f"{value:.4f}"


TIMES_NOTE = ("(cpu s: the trainer process's user and system CPU seconds, the time compared; "
              "wall s: its elapsed seconds, which runs side by side and the machine's other "
              "work stretch)")


def print_table(results):
    print(f"{'set':<24} {'shape':<28} {'oscnet':>7} {'epoch':>6} {'ran':>5} {'cpu s':>7} "
          f"{'wall s':>7} {'mean/maj':>8} {'naive':>7} {'linear':>7} {'mlp':>7}  verdict")
    for name, kind, r in results:
        classes = kind == "classes"
        print(f"{name:<24} {r['shape']:<28} {show(r['oscnet'], classes):>7} "
              f"{r['epoch'] or '-':>6} {r['ran'] or '-':>5} {r['cpu']:>7.1f} {r['wall']:>7.1f} "
              f"{show(r.get('majority', r.get('mean')), classes):>8} "
              f"{show(r.get('naive'), classes):>7} {show(r['linear'], classes):>7} "
              f"{show(r['mlp'], classes):>7}  {verdict(kind, r)}"
              + (f"  ({r['error']})" if r["error"] else ""))
    print(f"{'sum of times':<24} {'':<28} {'':>7} {'':>6} {'':>5} "
          f"{sum(r['cpu'] for _, _, r in results):>7.1f} "
          f"{sum(r['wall'] for _, _, r in results):>7.1f}")
    print("(tables and series: test NRMSE, lower is better; classes: test accuracy; epoch: the "
          "best one, whose weights are kept; ran: the epochs run)")
    print(TIMES_NOTE)
    regression = [r for _, kind, r in results if kind != "classes" and r["oscnet"] is not None]
    if regression:
        ratios = [r["oscnet"] / r["mlp"] for r in regression]
        print(f"oscnet/mlp NRMSE: geometric mean {np.exp(np.mean(np.log(ratios))):.3f}, "
              f"worst {max(ratios):.3f}")
    classes = [r for _, kind, r in results if kind == "classes" and r["oscnet"] is not None]
    if classes:
        gaps = [max(r["linear"], r["mlp"]) - r["oscnet"] for r in classes]
        print(f"accuracy behind the better classifier: mean {np.mean(gaps):.3f}, "
              f"worst {max(gaps):.3f}")


WORSE_ERROR = 1.02  # a table's or series' test NRMSE more than 2% above the first setting's
WORSE_ACCURACY = 0.01  # a class set's accuracy more than 1 point below it


def worse(kind, first, other):
    if other is None or np.isnan(other):
        return first is not None and not np.isnan(first)
    if first is None or np.isnan(first):
        return False
    if kind == "classes":
        return other < first - WORSE_ACCURACY - 1e-12
    return other > WORSE_ERROR * first


def label(options):
    return " ".join(options) or "(defaults)"


def print_comparison(trials, configurations, found, time_tolerance):
    """One line per set with each setting's figure, epoch and CPU seconds; then, for each
    setting after the first, the sets it does worse on and whether the time grew."""
    print("settings:")
    for i, options in enumerate(configurations):
        print(f"  {chr(65 + i)}: {label(options)}")
    head = f"{'set':<24} {'linear':>7} {'mlp':>7}"
    for i in range(len(configurations)):
        letter = chr(65 + i)
        head += (f" | {letter + ' fig':>7} {letter + ' ep':>5} {letter + ' ran':>5} "
                 f"{letter + ' cpu':>6}")
    print(head + " | worse than A")
    for t in trials:
        classes = t.kind == "classes"
        base = found[t.name, None]
        line = f"{t.name:<24} {show(base['linear'], classes):>7} {show(base['mlp'], classes):>7}"
        worse_in = []
        for i in range(len(configurations)):
            r = found[t.name, i]
            line += (f" | {show(r['oscnet'], classes):>7} {r['epoch'] or '-':>5} "
                     f"{r['ran'] or '-':>5} {r['cpu']:>6.1f}")
            if i and worse(t.kind, found[t.name, 0]["oscnet"], r["oscnet"]):
                worse_in.append(chr(65 + i))
        print(line + " | " + (",".join(worse_in) or "-"))
    for t in trials:
        for i in range(len(configurations)):
            if found[t.name, i]["error"]:
                print(f"{chr(65 + i)} failed on {t.name}: {found[t.name, i]['error']}")
    cpu = [sum(found[t.name, i]["cpu"] for t in trials) for i in range(len(configurations))]
    wall = [sum(found[t.name, i]["wall"] for t in trials) for i in range(len(configurations))]
    print("sum of times: " + ", ".join(f"{chr(65 + i)} {c:.1f} cpu s ({w:.1f} wall s)"
                                       for i, (c, w) in enumerate(zip(cpu, wall))))
    print("(fig: test NRMSE for tables and series, lower is better; test accuracy for classes; "
          "ep: the best epoch, whose weights are kept; ran: the epochs run)")
    print(TIMES_NOTE)
    for i in range(1, len(configurations)):
        letter = chr(65 + i)
        lost = [t.name for t in trials
                if worse(t.kind, found[t.name, 0]["oscnet"], found[t.name, i]["oscnet"])]
        print(f"{letter} against A: "
              + (f"worse on {len(lost)} set{'s' * (len(lost) != 1)} ({', '.join(lost)})"
                 if lost else
                 "no set more than 2% worse (or 1 accuracy point)")
              + f"; sum of CPU times {cpu[i] / cpu[0]:.3f} of A's"
              + (" (does not grow)" if cpu[i] <= cpu[0] * (1 + time_tolerance) else " (GROWS)")
              + (": PASSES both" if not lost and cpu[i] <= cpu[0] * (1 + time_tolerance)
                 else ": fails"))
    if len(configurations) > 1:
        print(f"(a sum of CPU times up to {100 * time_tolerance:g}% above A's counts as not "
              "growing: the same setting run twice differs by under 1%)")


def print_markdown(trials, configurations, found, seeds):
    """The comparison as a Markdown table, for docs/trainer-defaults.md: per set each
    setting's figure and CPU seconds, the sums of CPU seconds in the last row."""
    letters = [chr(65 + i) for i in range(len(configurations))]
    head = "| set | shape | linear | mlp |"
    rule = "|---|---|---|---|"
    for letter in letters:
        head += f" {letter} | {letter} cpu s |"
        rule += "---|---|"
    print(head)
    print(rule)
    for t in trials:
        classes = t.kind == "classes"
        base = found[t.name, None]
        line = (f"| {t.name} | {t.shape} | {show(base['linear'], classes)} | "
                f"{show(base['mlp'], classes)} |")
        for i, letter in enumerate(letters):
            r = found[t.name, i]
            mark = "*" if i and worse(t.kind, found[t.name, 0]["oscnet"], r["oscnet"]) else ""
            line += f" {show(r['oscnet'], classes)}{mark} | {r['cpu']:.2f} |"
        print(line)
    sums = [sum(found[t.name, i]["cpu"] for t in trials) for i in range(len(letters))]
    print("| sum of CPU seconds | | | |" + "".join(f" | {c:.1f} |" for c in sums))
    print()
    print("(" + "; ".join(f"{letter}: `{label(c)}`" for letter, c in zip(letters, configurations))
          + "; * more than 2% worse in NRMSE, or 1 accuracy point, than A"
          + (f"; means over seeds 1 to {seeds}" if seeds > 1 else "") + ")")


def trainer_and_options(trainer, options):
    """A setting that starts with the path of a program runs that trainer instead, so that two
    builds (the one before a change and the one after) can be compared in one run."""
    if options and os.sep in options[0] and os.access(options[0], os.X_OK):
        return options[0], options[1:]
    return trainer, options


def split_compare(argv, option_names):
    """Takes `--compare A B ...` out of argv: the settings run until `--` or one of this
    script's own options, so a setting may itself start with a dash."""
    if "--compare" not in argv:
        return argv, None
    start = argv.index("--compare")
    end = start + 1
    while end < len(argv) and argv[end] != "--" and argv[end].split("=")[0] not in option_names:
        end += 1
    if end == start + 1:
        sys.exit("--compare needs at least one setting")
    return argv[:start] + argv[end:], [shlex.split(a) for a in argv[start + 1:end]]


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="Options after -- are given to every oscnet-train run.")
    parser.add_argument("trainer", help="the oscnet-train program")
    parser.add_argument("data", help="the directory make-trial-data.py wrote")
    parser.add_argument("--only", help="a regular expression: the sets to run")
    parser.add_argument("--jobs", type=int, default=2,
                        help="trainer runs and baselines at once (default 2)")
    parser.add_argument("--lag-columns", action="store_true",
                        help="build lag columns here instead of using --lags")
    parser.add_argument("--one-hot", action="store_true",
                        help="one target column per class instead of --classify")
    parser.add_argument("--table", default="", help="extra options for tables only")
    parser.add_argument("--series", default="", help="extra options for series only")
    parser.add_argument("--classes", default="", help="extra options for classes only")
    parser.add_argument("--compare", metavar="OPTIONS", nargs="+",
                        help="run each quoted setting (\"\" for the defaults; a setting may start "
                             "with another trainer's path) over every set and compare the others "
                             "with the first: error and time per set")
    parser.add_argument("--seeds", type=int, default=1,
                        help="run every setting with --seed 1 to K and report the means: one "
                             "seed's figure moves some sets by more than the checks' margins "
                             "(default 1: the trainer's own seed)")
    parser.add_argument("--time-tolerance", type=float, default=0.02,
                        help="the share by which a sum of CPU times may exceed A's and still "
                             "count as not growing (default 0.02)")
    parser.add_argument("--json", help="also write the results to this file")
    parser.add_argument("--markdown", action="store_true",
                        help="with --compare, also print the comparison as a Markdown table")
    argv = sys.argv[1:]
    extra = argv[argv.index("--") + 1:] if "--" in argv else []
    argv = argv[:argv.index("--")] if "--" in argv else argv
    argv, configurations = split_compare(argv, set(parser._option_string_actions))
    args = parser.parse_args(argv)
    configurations = [c + extra for c in configurations] if configurations else [extra]

    with open(os.path.join(args.data, "manifest.csv"), newline="") as handle:
        sets = list(csv.DictReader(handle))
    if args.only:
        sets = [s for s in sets if re.search(args.only, s["name"])]
    kind_options = {"table": args.table.split(), "series": args.series.split(),
                    "classes": args.classes.split()}

    with tempfile.TemporaryDirectory() as root:
        trials = []
        for s in sets:
            work = os.path.join(root, s["name"])
            os.mkdir(work)
            path = os.path.join(args.data, s["name"] + ".csv")
            if s["kind"] == "table":
                trials.append(table_trial(s["name"], path, work))
            elif s["kind"] == "classes":
                trials.append(classes_trial(s["name"], path, work, args.one_hot))
            else:
                lags, horizon = s["lags;horizon"].split(";")
                trials.append(series_trial(s["name"], path, work,
                                           [int(v) for v in lags.split(",")], int(horizon),
                                           args.lag_columns))
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = {}
            for t in trials:
                for i, options in enumerate(configurations):
                    program, options = trainer_and_options(args.trainer, options)
                    for seed in range(1, args.seeds + 1):
                        futures[t.name, i, seed] = pool.submit(
                            t.run, program, options + kind_options[t.kind]
                            + (["--seed", str(seed)] if args.seeds > 1 else []))
                futures[t.name, None] = pool.submit(t.baselines)
            found = {(t.name, None): futures[t.name, None].result() for t in trials}
            for t in trials:
                for i in range(len(configurations)):
                    found[t.name, i] = seeds_mean([dict(futures[t.name, i, seed].result(),
                                                        seed=seed)
                                                   for seed in range(1, args.seeds + 1)])

    kinds = " ".join(f"| {k} {v}" for k, v in (("tables", args.table), ("series", args.series),
                                                ("classes", args.classes)) if v)
    if len(configurations) == 1:
        results = [(t.name, t.kind, dict(shape=t.shape, **found[t.name, None],
                                         **found[t.name, 0])) for t in trials]
        print("options:", label(configurations[0]), kinds)
        if args.seeds > 1:
            print(f"figures and times are means over seeds 1 to {args.seeds}; epochs, medians")
        print_table(results)
        saved = results
    else:
        if kinds:
            print("for one kind of set only:", kinds)
        if args.seeds > 1:
            print(f"figures and times are means over seeds 1 to {args.seeds}; epochs, medians")
        print_comparison(trials, configurations, found, args.time_tolerance)
        if args.markdown:
            print()
            print_markdown(trials, configurations, found, args.seeds)
        saved = {"settings": [label(c) for c in configurations],
                 "sets": [(t.name, t.kind, dict(shape=t.shape, **found[t.name, None],
                                                 runs=[found[t.name, i]
                                                       for i in range(len(configurations))]))
                          for t in trials]}
    if args.json:
        with open(args.json, "w") as handle:
            json.dump(saved, handle, indent=1)


if __name__ == "__main__":
    main()
