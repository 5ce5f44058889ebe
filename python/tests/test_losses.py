"""Losses through the package: the softmax output with the cross-entropy against a squared-error
twin and a step worked by hand, the loss's names and codes, and its refusal on one output."""

import math

from .support import X3, LibraryTestCase, oscnet, raw

STEADY = [(8, "relu"), (4, "tanh")]
ROWS = [X3, [0.0, 0.0, 0.0], [-1.0, 2.0, 0.5], [3.0, -2.0, 1.0]]


def softmax(values):
    """Probabilities from raw outputs, shifted by the largest so that nothing overflows."""
    top = max(values)
    exps = [math.exp(value - top) for value in values]
    total = math.fsum(exps)
    return [value / total for value in exps]


def twins(seed, outputs=4, layers=STEADY):
    """A squared-error network and a softmax one with the same weights."""
    plain = oscnet.Network().build(3, outputs, layers, seed=seed)
    probabilities = oscnet.Network().build(3, outputs, layers, seed=seed, loss="softmax")
    return plain, probabilities


class SoftmaxOutputTest(LibraryTestCase):
    def assertProbabilities(self, values, raw_outputs):
        self.assertAlmostEqual(math.fsum(values), 1.0, delta=1e-15 * len(values))
        for got, want in zip(values, softmax(raw_outputs)):
            self.assertAlmostEqual(got, want, delta=1e-15)

    def test_outputs_are_the_softmax_of_a_squared_error_twins(self):
        plain, probabilities = twins(seed=5)
        with plain, probabilities:
            self.assertBitsEqual(plain.get_params(), probabilities.get_params())
            # Weights of order 1 spread the outputs apart, away from 1/4 each.
            spread = [2.0 * math.sin(1.7 * index) for index in range(plain.param_count)]
            plain.set_params(spread)
            probabilities.set_params(spread)
            for row in ROWS:
                with self.subTest(row=row):
                    self.assertProbabilities(probabilities.predict(row), plain.predict(row))
            self.assertGreater(max(probabilities.predict(ROWS[3])), 0.5)
            by_rows = probabilities.predict_rows(ROWS)
            self.assertBitsEqual(sum(by_rows, []), sum(map(probabilities.predict, ROWS), []))

    def test_huge_outputs_still_give_probabilities(self):
        # Outputs in the thousands: an exponential taken without a shift would overflow.
        plain, probabilities = twins(seed=6, layers=[(3, "none")])
        with plain, probabilities:
            for net in (plain, probabilities):
                net.set_params([20.0 * (index % 5 - 2) for index in range(net.param_count)])
            raw_outputs = plain.predict([10.0, -10.0, 5.0])
            self.assertGreater(max(map(abs, raw_outputs)), 1000.0)
            self.assertProbabilities(probabilities.predict([10.0, -10.0, 5.0]), raw_outputs)

    def test_train_returns_the_cross_entropy(self):
        target = [0.2, 0.5, 0.3, 0.0]
        with oscnet.Network().build(3, 4, STEADY, seed=7, loss="softmax") as net:
            for rule in ("gd", "adam", "momentum", "adagrad"):
                p = net.predict(X3)
                expected = -math.fsum(t * math.log(q) for t, q in zip(target, p))
                loss = net.train(X3, target, 1, 0.1, rule)
                self.assertAlmostEqual(loss, expected, delta=1e-14 * expected)
                self.assertNotEqual(net.predict(X3), p)

    def test_one_gradient_step_worked_by_hand(self):
        # 1 input -> 1 unit without activation -> 2 outputs, W1 = 1, b1 = 0, W2 = [0.5, -0.5],
        # b2 = 0. For x = 1 the outputs are [0.5, -0.5], so p = [s(1), s(-1)] with s the
        # logistic function, and for t = [1, 0] the loss is -log s(1). With q = s(-1) the
        # gradient into the outputs is p - t = [-q, q]; W2 and b2 get [-q, q], and the unit
        # gets 0.5 (-q) - 0.5 q = -q, which W1 and b1 get too.
        with oscnet.Network().build(1, 2, [(1, "none")], seed=1, loss="softmax") as net:
            net.set_params([1.0, 0.0, 0.5, -0.5, 0.0, 0.0])
            q = 1.0 / (1.0 + math.exp(1.0))
            self.assertAlmostEqual(net.predict([1.0])[1], q, delta=1e-16)
            loss = net.train([1.0], [1.0, 0.0], iterations=1, learning_rate=0.1)
            self.assertAlmostEqual(loss, math.log1p(math.exp(-1.0)), delta=1e-15)
            expected = [1.0 + 0.1 * q, 0.1 * q, 0.5 + 0.1 * q, -0.5 - 0.1 * q, 0.1 * q, -0.1 * q]
            for got, want in zip(net.get_params(), expected):
                self.assertAlmostEqual(got, want, delta=1e-15)

    def test_training_learns_the_class(self):
        with oscnet.Network().build(3, 3, STEADY, seed=8, loss="softmax") as net:
            first = net.train(X3, [0.0, 1.0, 0.0], 1, 0.01, "adam")
            last = net.train(X3, [0.0, 1.0, 0.0], 300, 0.01, "adam")
            self.assertAlmostEqual(first, math.log(3.0), delta=0.05)  # small weights: p ~ 1/3
            self.assertLess(last, 0.01)
            self.assertGreater(net.predict(X3)[1], 0.99)


class LossSettingTest(LibraryTestCase):
    def test_the_loss_by_name_and_by_code(self):
        with oscnet.Network().build(3, 2, STEADY, seed=1) as net:
            self.assertEqual(net.loss, "squared_error")
            self.assertEqual(raw().oscnet_get_loss(net._handle.pointer), 0)
            self.assertNotIn("loss=", repr(net))
            net.build(3, 2, STEADY, seed=1, loss=1)
            self.assertEqual(net.loss, "softmax")
            self.assertEqual(raw().oscnet_get_loss(net._handle.pointer), 1)
            self.assertIn("loss='softmax'", repr(net))
            # Building again takes the loss given, the default when none is.
            net.build(3, 2, STEADY, seed=1)
            self.assertEqual(net.loss, "squared_error")
            self.assertEqual(raw().oscnet_get_loss(net._handle.pointer), 0)
        self.assertIsNone(oscnet.Network().loss)

    def test_set_loss_switches_the_outputs_and_keeps_the_weights(self):
        with oscnet.Network().build(3, 4, STEADY, seed=2) as net:
            params, raw_outputs = net.get_params(), net.predict(X3)
            net.set_loss("softmax")
            self.assertEqual(net.loss, "softmax")
            self.assertBitsEqual(net.get_params(), params)
            for got, want in zip(net.predict(X3), softmax(raw_outputs)):
                self.assertAlmostEqual(got, want, delta=1e-15)
            net.set_loss(0)
            self.assertEqual(net.loss, "squared_error")
            self.assertBitsEqual(net.predict(X3), raw_outputs)
        with self.assertRaisesRegex(oscnet.OscnetError, "released"):
            net.set_loss("softmax")

    def test_bad_losses_are_refused_before_the_library_is_called(self):
        cases = {
            "unknown name": ("hinge", ValueError, "'squared_error', 'softmax'"),
            "unknown code": (2, ValueError, "0 \\(squared_error\\), 1 \\(softmax\\)"),
            "negative code": (-1, ValueError, "code -1"),
            "upper case": ("Softmax", ValueError, "'Softmax'"),
            "bool": (True, TypeError, "bool"),
            "float code": (1.0, TypeError, "float"),
            "None": (None, TypeError, "NoneType"),
        }
        for name, (loss, error, message) in cases.items():
            with self.subTest(name), self.assertRaisesRegex(error, message):
                oscnet.Network().build(3, 2, STEADY, loss=loss)
        self.assertEqual(self.library.created, 0)
        with oscnet.Network().build(3, 2, STEADY) as net:
            for name, (loss, error, message) in cases.items():
                with self.subTest(name), self.assertRaisesRegex(error, message):
                    net.set_loss(loss)
            self.assertEqual(net.loss, "squared_error")

    def test_the_softmax_is_refused_on_one_output(self):
        with oscnet.Network().build(3, 2, STEADY, seed=3) as net:
            before = net.predict(X3)
            with self.assertRaisesRegex(ValueError, "softmax.*2 outputs"):
                net.build(3, 1, STEADY, loss="softmax")
            # The network made for the refused build is gone; the one held is untouched.
            self.assertEqual((self.library.created, self.library.live), (2, 1))
            self.assertEqual((net.outputs, net.loss), (2, "squared_error"))
            self.assertBitsEqual(net.predict(X3), before)
        with oscnet.Network().build(3, 1, STEADY, seed=4) as single:
            loss = single.train(X3, [0.5], 1, 0.1)
            with self.assertRaisesRegex(ValueError, "softmax.*2 outputs"):
                single.set_loss("softmax")
            self.assertEqual(single.loss, "squared_error")
            self.assertEqual(raw().oscnet_get_loss(single._handle.pointer), 0)
            # Still the squared error: the output moved towards 0.5 from where it was.
            output = single.predict(X3)[0]
            self.assertLess((output - 0.5) ** 2, loss)
