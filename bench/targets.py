#!/usr/bin/env python3
"""oscnet's blocks and mini-batches beside PyTorch and numpy, in one process, one thread,
float64, on the medium (64-128-64-8) and large (784-256-128-10) rectifier stacks:

- a block of 1000 rows predicted at once: oscnet_predict_rows, PyTorch's batched forward, and
  numpy's matrix products alone (microseconds per row);
- training on batches of 32 rows: oscnet_train_rows with gradient descent, and PyTorch's SGD
  step (rows per second).

The library is the one OSCNET_LIBRARY names, or build/liboscnet.so. PyTorch and numpy are
Debian's (python3-torch, python3-numpy with libopenblas0-pthread), for /usr/bin/python3; what
is not installed is left out with a note. Each figure is the median of --repeats timings of a
loop of at least 0.1 s, in processor time of this process, so that on a shared machine the time
others take does not count. OSCNET_CPU picks the library's level (the widest by default).
"""
import argparse
import ctypes
import os
import statistics
import sys
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("MKL_NUM_THREADS", "1")

STACKS = {"medium": [64, 128, 64, 8], "large": [784, 256, 128, 10]}
BLOCK_ROWS = 1000
BATCH_ROWS = 32
RATE = 0.01


def median_seconds(call, repeats):
    """The median time of one call, each sample a loop of at least 0.1 s."""
    call()
    loops = 1
    while True:
        start = time.process_time()
        for _ in range(loops):
            call()
        if time.process_time() - start >= 0.1:
            break
        loops *= 2
    samples = []
    for _ in range(repeats):
        start = time.process_time()
        for _ in range(loops):
            call()
        samples.append((time.process_time() - start) / loops)
    return statistics.median(samples)


def rows_of(count, width, salt):
    return [((r * 37 + c * 11 + salt) % 41) / 41.0 * 1.6 - 0.8
            for r in range(count) for c in range(width)]


def oscnet_figures(path, repeats):
    library = ctypes.CDLL(path)
    double_p = ctypes.POINTER(ctypes.c_double)
    library.oscnet_create.restype = ctypes.c_void_p
    library.oscnet_create.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                      ctypes.c_uint]
    library.oscnet_destroy.argtypes = [ctypes.c_void_p]
    library.oscnet_predict_rows.argtypes = [ctypes.c_void_p, double_p, ctypes.c_int, double_p]
    library.oscnet_train_rows.restype = ctypes.c_double
    library.oscnet_train_rows.argtypes = [ctypes.c_void_p, double_p, double_p, ctypes.c_int,
                                          ctypes.c_double, ctypes.c_int]
    figures = {}
    for name, widths in STACKS.items():
        hidden = widths[1:-1]
        units = (ctypes.c_int * len(hidden))(*hidden)
        codes = (ctypes.c_int * len(hidden))(*([0] * len(hidden)))
        net = library.oscnet_create(widths[0], widths[-1], len(hidden), units, codes, 1)
        block = (ctypes.c_double * (BLOCK_ROWS * widths[0]))(*rows_of(BLOCK_ROWS, widths[0], 1))
        out = (ctypes.c_double * (BLOCK_ROWS * widths[-1]))()
        forward = median_seconds(
            lambda: library.oscnet_predict_rows(net, block, BLOCK_ROWS, out), repeats)
        x = (ctypes.c_double * (BATCH_ROWS * widths[0]))(*rows_of(BATCH_ROWS, widths[0], 2))
        y = (ctypes.c_double * (BATCH_ROWS * widths[-1]))(*rows_of(BATCH_ROWS, widths[-1], 3))
        step = median_seconds(
            lambda: library.oscnet_train_rows(net, x, y, BATCH_ROWS, RATE, 0), repeats)
        library.oscnet_destroy(net)
        figures[name] = (forward / BLOCK_ROWS * 1e6, BATCH_ROWS / step)
    return figures


def torch_figures(repeats):
    import torch
    torch.set_num_threads(1)
    torch.set_default_dtype(torch.float64)
    figures = {}
    for name, widths in STACKS.items():
        layers = []
        for a, b in zip(widths, widths[1:]):
            layers += [torch.nn.Linear(a, b), torch.nn.ReLU()]
        model = torch.nn.Sequential(*layers[:-1])
        block = torch.rand(BLOCK_ROWS, widths[0])
        with torch.no_grad():
            forward = median_seconds(lambda: model(block), repeats)
        optimizer = torch.optim.SGD(model.parameters(), lr=RATE)
        x, y = torch.rand(BATCH_ROWS, widths[0]), torch.rand(BATCH_ROWS, widths[-1])

        def step():
            optimizer.zero_grad()
            torch.nn.functional.mse_loss(model(x), y).backward()
            optimizer.step()

        figures[name] = (forward / BLOCK_ROWS * 1e6, BATCH_ROWS / median_seconds(step, repeats))
    return figures


def numpy_figures(repeats):
    import numpy
    figures = {}
    for name, widths in STACKS.items():
        weights = [numpy.random.rand(a, b) for a, b in zip(widths, widths[1:])]
        block = numpy.random.rand(BLOCK_ROWS, widths[0])

        def products():
            h = block
            for w in weights:
                h = h @ w

        seconds = median_seconds(products, repeats)
        flops = 2 * BLOCK_ROWS * sum(a * b for a, b in zip(widths, widths[1:]))
        figures[name] = (seconds / BLOCK_ROWS * 1e6, flops / seconds / 1e9)
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=11)
    arguments = parser.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    library = os.environ.get("OSCNET_LIBRARY") or os.path.join(here, os.pardir, "build",
                                                               "liboscnet.so")
    print(f"oscnet: {library}, level {os.environ.get('OSCNET_CPU', 'the widest')}")
    rows = {"oscnet": oscnet_figures(library, arguments.repeats)}
    for anchor, figures in (("PyTorch", torch_figures), ("numpy", numpy_figures)):
        try:
            rows[anchor] = figures(arguments.repeats)
        except ImportError as error:
            print(f"{anchor}: not installed ({error}); left out")
    print(f"{'':34}{'medium':>14}{'large':>14}")
    lines = [("oscnet_predict_rows, 1000 rows, us/row", "oscnet", 0, "{:.2f}"),
             ("PyTorch batched forward, us/row", "PyTorch", 0, "{:.2f}"),
             ("numpy products alone, us/row", "numpy", 0, "{:.2f}"),
             ("numpy products alone, GFLOP/s", "numpy", 1, "{:.1f}"),
             ("oscnet_train_rows of 32, rows/s", "oscnet", 1, "{:,.0f}"),
             ("PyTorch SGD on 32, rows/s", "PyTorch", 1, "{:,.0f}")]
    for label, source, index, form in lines:
        if source not in rows:
            continue
        cells = [form.format(rows[source][name][index]) for name in STACKS]
        print(f"{label:34}{cells[0]:>14}{cells[1]:>14}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
