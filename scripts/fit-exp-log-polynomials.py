#!/usr/bin/python3
"""Finds the polynomials of network/kernels/portable_exp.h and portable_log.h, and their errors.

    /usr/bin/python3 scripts/fit-exp-log-polynomials.py     (Debian: python3-mpmath)

Remez exchange in 60-digit arithmetic, for the weighted error that each function adds to its
result:

- exp: e^r = 1 + r + r^2/2 + r^3 q(r) on [-0.34658, 0.34658], q of degree 9, error r^3 (e^r -
  ...) / e^r relative to the result.
- log: 2 atanh(s) = 2s + s z Q(z), z = s^2 in [0, 0.02944], Q of degree 7, error s z (...)
  against 2s, that is z (...) / 2 relatively.

Prints the coefficients as C++ hexadecimal literals, lowest degree first, and the largest
relative error with the coefficients rounded to double, measured on a fine grid. Takes a few
minutes.
"""

import mpmath as mp

mp.mp.dps = 60


def remez(f, weight, lo, hi, degree, iterations=12, grid=3000):
    """Coefficients of the polynomial of `degree` that minimises max |weight (f - p)|."""
    n = degree + 2
    # Chebyshev-like start, kept off the zeros of the weight at the ends and the middle.
    points = [(lo + hi) / 2 - (hi - lo) / 2 * mp.cos(mp.pi * (i + mp.mpf("0.37")) / (n - 0.26))
              for i in range(n)]
    grid_points = [lo + (hi - lo) * i / grid for i in range(grid + 1)]
    coefficients = None
    for _ in range(iterations):
        a = mp.matrix(n, n)
        b = mp.matrix(n, 1)
        for i, t in enumerate(points):
            for j in range(degree + 1):
                a[i, j] = t**j
            a[i, degree + 1] = (-1)**i / weight(t)
            b[i] = f(t)
        solution = mp.lu_solve(a, b)
        coefficients = [solution[j] for j in range(degree + 1)]
        errors = [weight(t) * (f(t) - mp.polyval(coefficients[::-1], t)) for t in grid_points]
        # The local extrema of the error, alternating in sign, become the next reference.
        extrema = []
        for i, e in enumerate(errors):
            left = errors[i - 1] if i > 0 else None
            right = errors[i + 1] if i < grid else None
            if (left is None or abs(e) >= abs(left)) and (right is None or abs(e) >= abs(right)):
                if extrema and mp.sign(extrema[-1][1]) == mp.sign(e):
                    if abs(e) > abs(extrema[-1][1]):
                        extrema[-1] = (grid_points[i], e)
                else:
                    extrema.append((grid_points[i], e))
        while len(extrema) > n:
            extrema.pop(0 if abs(extrema[0][1]) < abs(extrema[-1][1]) else -1)
        if len(extrema) < n:
            break
        points = [t for t, _ in extrema]
    return coefficients


def largest_error(f, weight, lo, hi, coefficients, grid=20000):
    rounded = [mp.mpf(float(c)) for c in coefficients][::-1]
    return max(abs(weight(t) * (f(t) - mp.polyval(rounded, t)))
               for t in (lo + (hi - lo) * i / grid for i in range(grid + 1)))


def report(name, coefficients, error):
    print(f"{name}: largest relative error with double coefficients 2^{float(mp.log(error, 2)):.1f}")
    print("  {" + ", ".join(float(c).hex() for c in coefficients) + "}")


def exp_tail(r):
    # (e^r - 1 - r - r^2/2) / r^3 by its series, which also holds at r = 0.
    return mp.fsum(r**j / mp.factorial(j + 3) for j in range(40))


def exp_weight(r):
    return abs(r)**3 / mp.exp(r)


def atanh_tail(z):
    # (2 atanh(s) - 2s) / (s z) with z = s^2.
    return mp.fsum(2 * z**(n - 1) / (2 * n + 1) for n in range(1, 40))


def atanh_weight(z):
    return z / 2


def main():
    a = mp.mpf("0.34658")
    q = remez(exp_tail, exp_weight, -a, a, 9)
    report("exp q", q, largest_error(exp_tail, exp_weight, -a, a, q))
    z_max = mp.mpf("0.02944")
    big_q = remez(atanh_tail, atanh_weight, mp.mpf(0), z_max, 7)
    report("log Q", big_q, largest_error(atanh_tail, atanh_weight, mp.mpf(0), z_max, big_q))


if __name__ == "__main__":
    main()
