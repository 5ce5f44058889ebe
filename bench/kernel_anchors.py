#!/usr/bin/env python3
"""Anchors for oscnet_kernel_bench: numpy's matrix products and PyTorch's forward pass and SGD
step on the same layer stacks (medium 64-128-64-8, large 784-256-128-10), one thread, float64.

Prints, per stack: numpy's products alone for 1000 rows (microseconds per row and GFLOP/s),
PyTorch's batched forward of 1000 rows (microseconds per row), PyTorch's SGD training step on
batches of 32 (rows per second), and numpy's and PyTorch's one-row forward. Whatever is not
installed is left out with a note. Debian's packages: python3-numpy (with libopenblas0-pthread
for OpenBLAS) and python3-torch, for Debian's own /usr/bin/python3.

Each figure is the median of --repeats timings (default 15) of a loop of at least 0.1 s, in
processor time of this process (time.process_time), as oscnet_kernel_bench's CPU column: on a
shared machine the wall clock also counts the time others take.
"""
import argparse
import os
import statistics
import sys
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("MKL_NUM_THREADS", "1")

STACKS = {"medium": [64, 128, 64, 8], "large": [784, 256, 128, 10]}


def median_seconds(call, repeats):
    """The median time of one call, each sample a loop of at least 0.1 s."""
    call()
    loops, start = 1, time.process_time()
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
    return statistics.median(samples), min(samples), max(samples)


def multiply_adds(widths):
    return sum(a * b for a, b in zip(widths, widths[1:]))


def numpy_figures(widths, repeats):
    import numpy as np

    rng = np.random.default_rng(1)
    weights = [rng.uniform(-0.1, 0.1, (a, b)) for a, b in zip(widths, widths[1:])]
    rows = np.asfortranarray(rng.uniform(-1, 1, (1000, widths[0])))
    one = rng.uniform(-1, 1, (1, widths[0]))

    def products(x):
        for w in weights:
            x = x @ w
        return x

    batch = median_seconds(lambda: products(rows), repeats)
    single = median_seconds(lambda: products(one), repeats)
    flops = 2 * multiply_adds(widths) * 1000
    print(f"  numpy products, 1000 rows: {batch[0] / 1000 * 1e6:8.2f} us/row "
          f"({flops / batch[0] / 1e9:5.1f} GFLOP/s; min {batch[1] / 1000 * 1e6:.2f}, "
          f"max {batch[2] / 1000 * 1e6:.2f})")
    print(f"  numpy products, one row:   {single[0] * 1e6:8.2f} us "
          f"(min {single[1] * 1e6:.2f}, max {single[2] * 1e6:.2f})")


def torch_figures(widths, repeats):
    import torch

    torch.set_num_threads(1)
    torch.manual_seed(1)
    layers = []
    for i, (a, b) in enumerate(zip(widths, widths[1:])):
        layers.append(torch.nn.Linear(a, b).double())
        if i + 2 < len(widths):
            layers.append(torch.nn.ReLU())
    net = torch.nn.Sequential(*layers)
    rows = torch.rand(1000, widths[0], dtype=torch.float64) * 2 - 1
    one = rows[:1].clone()

    def forward(x):
        with torch.no_grad():
            return net(x)

    batch = median_seconds(lambda: forward(rows), repeats)
    single = median_seconds(lambda: forward(one), repeats)
    print(f"  torch forward, 1000 rows:  {batch[0] / 1000 * 1e6:8.2f} us/row "
          f"(min {batch[1] / 1000 * 1e6:.2f}, max {batch[2] / 1000 * 1e6:.2f})")
    print(f"  torch forward, one row:    {single[0] * 1e6:8.2f} us "
          f"(min {single[1] * 1e6:.2f}, max {single[2] * 1e6:.2f})")

    optimizer = torch.optim.SGD(net.parameters(), lr=1e-3)
    batch32 = rows[:32].clone()
    target = torch.rand(32, widths[-1], dtype=torch.float64)
    loss_fn = torch.nn.MSELoss()

    def step():
        optimizer.zero_grad()
        loss = loss_fn(net(batch32), target)
        loss.backward()
        optimizer.step()

    train = median_seconds(step, repeats)
    print(f"  torch SGD step, 32 rows:   {32 / train[0] / 1e3:8.1f} k rows/s "
          f"(min {32 / train[2] / 1e3:.1f}, max {32 / train[1] / 1e3:.1f})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeats", type=int, default=15)
    args = parser.parse_args()
    for name, widths in STACKS.items():
        print(f"{name} {'-'.join(map(str, widths))}")
        for figures, module in ((numpy_figures, "numpy"), (torch_figures, "torch")):
            try:
                __import__(module)
            except ImportError:
                print(f"  {module}: not installed for {sys.executable}, left out")
                continue
            figures(widths, args.repeats)
    return 0


if __name__ == "__main__":
    sys.exit(main())
