"""The update rules through the package: Adam and momentum as the library runs them, against
an independent computation, and every rule's state across calls, switches and resets."""

import ctypes
import math

from .support import (
    HAND_PARAMS,
    HAND_X,
    X3,
    Y2,
    LibraryTestCase,
    bits,
    build_hand_worked,
    oscnet,
    raw,
)

# The header's codes, typed here rather than read from the package under test.
GD, ADAGRAD, ADAM, MOMENTUM = 0, 1, 2, 3
CODES = {"gd": GD, "adagrad": ADAGRAD, "adam": ADAM, "momentum": MOMENTUM}

HAND_TARGET = 6.0
STEADY = [(8, "relu"), (4, "tanh")]


def hand_gradient(params, x, target):
    """The squared error of the hand-worked 2 -> 2 relu -> 1 network and its gradient, in the
    order of the params, by the chain rule."""
    w1, b1, w2, b2 = params[0:4], params[4:6], params[6:8], params[8]
    z = [x[0] * w1[2 * j] + x[1] * w1[2 * j + 1] + b1[j] for j in range(2)]
    h = [max(value, 0.0) for value in z]
    output = h[0] * w2[0] + h[1] * w2[1] + b2
    d = 2.0 * (output - target)
    dz = [d * w2[j] if z[j] > 0.0 else 0.0 for j in range(2)]
    gradient = [x[0] * dz[0], x[1] * dz[0], x[0] * dz[1], x[1] * dz[1], dz[0], dz[1],
                d * h[0], d * h[1], d]
    return (output - target) ** 2, gradient


class ReferenceRules:
    """The four rules as the header states them, each with its own state."""

    def __init__(self, count):
        self.count = count
        self.reset()

    def reset(self):
        zeros = [0.0] * self.count
        self.sums, self.mean, self.square_mean = list(zeros), list(zeros), list(zeros)
        self.velocity, self.adam_steps = list(zeros), 0

    def step(self, rule, params, g, lr):
        if rule == "gd":
            return [w - lr * gi for w, gi in zip(params, g)]
        if rule == "adagrad":
            self.sums = [s + gi * gi for s, gi in zip(self.sums, g)]
            return [w - lr * gi / math.sqrt(s + 1e-10) for w, gi, s in zip(params, g, self.sums)]
        if rule == "adam":
            self.adam_steps += 1
            self.mean = [0.9 * m + 0.1 * gi for m, gi in zip(self.mean, g)]
            self.square_mean = [0.999 * v + 0.001 * gi * gi for v, gi in zip(self.square_mean, g)]
            c1, c2 = 1.0 - 0.9**self.adam_steps, 1.0 - 0.999**self.adam_steps
            return [
                w - lr * (m / c1) / (math.sqrt(v / c2) + 1e-8)
                for w, m, v in zip(params, self.mean, self.square_mean)
            ]
        assert rule == "momentum"
        self.velocity = [0.9 * b + gi for b, gi in zip(self.velocity, g)]
        return [w - lr * b for w, b in zip(params, self.velocity)]

    def train(self, rule, params, iterations, lr):
        for _ in range(iterations):
            loss, g = hand_gradient(params, HAND_X, HAND_TARGET)
            params = self.step(rule, params, g, lr)
        return loss, params


def direct_train(net, iterations, rate, code, x=X3, y=Y2):
    """One oscnet_train call through ctypes on the network behind `net`, bypassing the package."""
    x_row = (ctypes.c_double * len(x))(*x)
    y_row = (ctypes.c_double * len(y))(*y)
    return raw().oscnet_train(net._handle.pointer, x_row, y_row, iterations, rate, code)


class HandWorkedRulesTest(LibraryTestCase):
    def assertClose(self, got, want):
        for index, (g, w) in enumerate(zip(got, want)):
            self.assertAlmostEqual(g, w, delta=1e-12 * max(1.0, abs(w)), msg=f"value {index}")

    def test_one_adam_step_moves_each_weight_by_the_rate(self):
        # Bias-corrected, the first step is lr g / (|g| + eps): nearly the rate, against the
        # sign of the gradient, for every weight that has one; the others stay.
        with build_hand_worked(oscnet.Network()) as net:
            self.assertEqual(net.train(HAND_X, [HAND_TARGET], 1, 0.01, "adam"), 0.0625)
            _, g = hand_gradient(HAND_PARAMS, HAND_X, HAND_TARGET)
            self.assertEqual(g, [1.5, 3.0, 0.0, 0.0, 1.5, 0.0, 1.125, 0.0, 0.5])
            expected = [w - 0.01 * gi / (abs(gi) + 1e-8) for w, gi in zip(HAND_PARAMS, g)]
            for got, want in zip(net.get_params(), expected):
                self.assertAlmostEqual(got, want, delta=1e-15)
            self.assertEqual(net.get_params()[2:4], [-1.0, -2.0])

    def test_the_first_momentum_step_is_a_gradient_step(self):
        # The velocity starts as the first gradient; the second step adds 0.9 of it.
        with build_hand_worked(oscnet.Network()) as momentum, build_hand_worked(
            oscnet.Network()
        ) as descent:
            momentum.train(HAND_X, [HAND_TARGET], 1, 0.01, "momentum")
            descent.train(HAND_X, [HAND_TARGET], 1, 0.01, "gd")
            self.assertBitsEqual(momentum.get_params(), descent.get_params())
            momentum.train(HAND_X, [HAND_TARGET], 1, 0.01, "momentum")
            descent.train(HAND_X, [HAND_TARGET], 1, 0.01, "gd")
            self.assertNotEqual(bits(momentum.get_params()), bits(descent.get_params()))

    def test_mixed_rules_and_a_reset_follow_the_reference(self):
        plan = [("adam", 3), ("momentum", 2), ("adam", 2), ("adagrad", 2), ("momentum", 3),
                ("gd", 1), ("adagrad", 1), "reset", ("adam", 2), ("momentum", 2)]
        reference = ReferenceRules(len(HAND_PARAMS))
        params = list(HAND_PARAMS)
        with build_hand_worked(oscnet.Network()) as net:
            for step in plan:
                with self.subTest(step=step):
                    if step == "reset":
                        net.reset_optimizer()
                        reference.reset()
                        continue
                    rule, iterations = step
                    want_loss, params = reference.train(rule, params, iterations, 0.01)
                    got_loss = net.train(HAND_X, [HAND_TARGET], iterations, 0.01, rule)
                    self.assertClose([got_loss], [want_loss])
                    self.assertClose(net.get_params(), params)
            # The plan moved the weights well away from the start, so the comparison means
            # something.
            self.assertGreater(abs(net.get_params()[0] - HAND_PARAMS[0]), 0.01)


class PackageEqualsLibraryTest(LibraryTestCase):
    """The package's train gives what one oscnet_train call gives, bit for bit."""

    def twins(self, seed):
        nets = [oscnet.Network().build(3, 2, STEADY, seed=seed) for _ in range(2)]
        for net in nets:
            self.addCleanup(net.release)
        return nets

    def test_adam_and_momentum_as_the_library_gives_them(self):
        for rule in ("adam", "momentum"):
            with self.subTest(rule):
                package, direct = self.twins(seed=21)
                for iterations in (1, 4, 9):
                    loss = package.train(X3, Y2, iterations, 0.02, rule)
                    expected = direct_train(direct, iterations, 0.02, CODES[rule])
                    self.assertBitsEqual([loss], [expected])
                    self.assertBitsEqual(package.get_params(), direct.get_params())
                self.assertBitsEqual(package.predict(X3), direct.predict(X3))

    def test_switching_rules_keeps_every_state_as_the_library_does(self):
        plan = ["adam", "momentum", "adagrad", "adam", "gd", "momentum", "adam", "adagrad"]
        package, direct = self.twins(seed=22)
        for index, rule in enumerate(plan):
            loss = package.train(X3, Y2, 3, 0.02, rule)
            self.assertBitsEqual([loss], [direct_train(direct, 3, 0.02, CODES[rule])])
            if index == 4:
                package.reset_optimizer()
                self.assertEqual(raw().oscnet_reset_optimizer(direct._handle.pointer), 0)
        self.assertBitsEqual(package.get_params(), direct.get_params())

    def test_codes_are_taken_as_the_names(self):
        by_name, by_code = self.twins(seed=23)
        for rule, code in CODES.items():
            self.assertBitsEqual([by_name.train(X3, Y2, 2, 0.02, rule)],
                                 [by_code.train(X3, Y2, 2, 0.02, code)])
        self.assertBitsEqual(by_name.get_params(), by_code.get_params())


class RuleStateTest(LibraryTestCase):
    def test_the_states_persist_while_other_rules_are_used(self):
        # Adam and momentum resumed after other rules, against the same weights with no
        # state: the kept moments, step count and velocities make the difference.
        for rule in ("adam", "momentum"):
            with self.subTest(rule), oscnet.Network().build(
                3, 2, STEADY, seed=24
            ) as kept, oscnet.Network().build(3, 2, STEADY, seed=25) as fresh:
                kept.train(X3, Y2, 5, 0.02, rule)
                kept.train(X3, Y2, 5, 0.02, "gd")
                kept.train(X3, Y2, 5, 0.02, "adagrad")
                fresh.set_params(kept.get_params())
                self.assertNotEqual(
                    bits([kept.train(X3, Y2, 3, 0.02, rule)]),
                    bits([fresh.train(X3, Y2, 3, 0.02, rule)]),
                )

    def test_reset_starts_every_state_afresh(self):
        with oscnet.Network().build(3, 2, STEADY, seed=26) as net, oscnet.Network().build(
            3, 2, STEADY, seed=27
        ) as fresh:
            for rule in ("adam", "momentum", "adagrad", "adam"):
                net.train(X3, Y2, 4, 0.02, rule)
            net.reset_optimizer()
            fresh.set_params(net.get_params())
            # Adam's step count starts at 1 again, as on a network that never trained.
            for rule in ("adam", "momentum", "adagrad", "adam", "momentum"):
                self.assertBitsEqual([net.train(X3, Y2, 3, 0.02, rule)],
                                     [fresh.train(X3, Y2, 3, 0.02, rule)])
            self.assertBitsEqual(net.get_params(), fresh.get_params())

    def test_set_params_keeps_the_states(self):
        with oscnet.Network().build(3, 2, STEADY, seed=28) as net, oscnet.Network().build(
            3, 2, STEADY, seed=28
        ) as twin:
            for each in (net, twin):
                each.train(X3, Y2, 4, 0.02, "adam")
                each.train(X3, Y2, 4, 0.02, "momentum")
            net.set_params(net.get_params())
            for rule in ("adam", "momentum"):
                self.assertBitsEqual([net.train(X3, Y2, 3, 0.02, rule)],
                                     [twin.train(X3, Y2, 3, 0.02, rule)])

    def test_two_calls_of_k_are_one_call_of_2k(self):
        for rule in ("adam", "momentum"):
            with self.subTest(rule), oscnet.Network().build(
                3, 2, STEADY, seed=29
            ) as split, oscnet.Network().build(3, 2, STEADY, seed=29) as whole:
                split.train(X3, Y2, 6, 0.02, rule)
                loss = split.train(X3, Y2, 6, 0.02, rule)
                self.assertBitsEqual([loss], [whole.train(X3, Y2, 12, 0.02, rule)])
                self.assertBitsEqual(split.get_params(), whole.get_params())
