"""Worked values for tests/network/update_rules_test.cpp, computed with numpy float64 from the
rules as the usual frameworks define them (Adam with bias correction and the defaults b1 0.9,
b2 0.999, eps 1e-8; heavy-ball momentum 0.9 with the velocity starting as the first gradient).

Run with a python that has numpy; its output is pasted into the test. Each elementwise numpy
operation rounds as one IEEE operation, so the values are exact expectations, not approximations.
"""

import numpy as np

LR = 0.01
W0 = np.array([0.5, -1.25, 3.0, 0.0])
GRADIENTS = [np.array([0.2, -0.4, 1e-3, 0.0]),
             np.array([-0.1, 0.3, 2.0, -5.0]),
             np.array([0.05, 0.05, -0.5, 1e-6])]


def gd(w, g, state):
    return w - LR * g


def adagrad(w, g, state):
    state["A"] = state.get("A", np.zeros_like(w)) + g * g
    return w - LR * (g / np.sqrt(state["A"] + 1e-10))


def adam(w, g, state):
    b1, b2, eps = 0.9, 0.999, 1e-8
    state["t1"] = state.get("t1", 1.0) * b1
    state["t2"] = state.get("t2", 1.0) * b2
    m = b1 * state.get("m", np.zeros_like(w)) + (1 - b1) * g
    v = b2 * state.get("v", np.zeros_like(w)) + (1 - b2) * (g * g)
    state["m"], state["v"] = m, v
    return w - LR * (m / (1 - state["t1"])) / (np.sqrt(v / (1 - state["t2"])) + eps)


def momentum(w, g, state):
    b = state["b"] * 0.9 + g if "b" in state else g.copy()
    state["b"] = b
    return w - LR * b


def show(name, values):
    print(f"  {{\"{name}\", {{" + ", ".join(repr(float(v)) for v in values) + "}},")


for rule in (gd, adagrad, adam, momentum):
    w, state = W0.copy(), {}
    for g in GRADIENTS:
        w = rule(w, g, state)
    show(rule.__name__, w)

# Switching: each rule keeps its own state. Adam, Adagrad, Adam, then Adam again after a reset.
w, adam_state, adagrad_state = W0.copy(), {}, {}
w = adam(w, GRADIENTS[0], adam_state)
w = adagrad(w, GRADIENTS[1], adagrad_state)
w = adam(w, GRADIENTS[2], adam_state)
show("switching", w)
w = adam(w, GRADIENTS[0], {})
show("after reset", w)
