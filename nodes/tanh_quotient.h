#pragma once

#include <Eigen/Dense>
#include <cmath>

namespace oscnet {

/// Beyond this |k x| the smaller exponential and the guard term are below half a unit in the last
/// place of the larger one (e^{-2 * 20} < 2^-53), so the quotient rounds to exactly +-1.
constexpr double kTanhQuotientSaturation = 20.0;

/// The two exponents of tanh_quotient: k x and -k x. ((-k) x and -(k x) are the same double:
/// rounding is symmetric.)
inline void tanh_quotient_exponents(double x, double k, double* exponents) {
  const double kx = k * x;
  exponents[0] = kx;
  exponents[1] = -kx;
}

/// tanh(k x) as the quotient (e^{kx} - e^{-kx}) / (e^{kx} + e^{-kx} + 1e-10), given `up` = e^{kx}
/// and `down` = e^{-kx}. Where an exponential overflows the quotient would be inf/inf; the limit,
/// the sign of x, is returned instead, and so it is where the quotient saturates. Not-a-number
/// stays not-a-number.
inline double tanh_quotient_of(double x, double k, double up, double down) {
  const double kx = k * x;
  if (std::abs(kx) >= kTanhQuotientSaturation) return kx > 0.0 ? 1.0 : -1.0;
  const double t = (up - down) / (up + down + 1e-10);
  if (std::isnan(t) && !std::isnan(x)) return x > 0.0 ? 1.0 : -1.0;
  return t;
}

/// tanh_quotient_of() with the runtime library's exp. Saturated units, common in a trained
/// network, skip both exponentials: the quotient there is exactly +-1.
inline double tanh_quotient(double x, double k) {
  const double kx = k * x;
  if (std::abs(kx) >= kTanhQuotientSaturation) return kx > 0.0 ? 1.0 : -1.0;
  return tanh_quotient_of(x, k, std::exp(kx), std::exp(-kx));
}

/// Derivative of tanh_quotient: k (1 - T^2). Zero where the quotient saturated.
inline double tanh_quotient_slope(double x, double k) {
  const double t = tanh_quotient(x, k);
  return k * (1.0 - t * t);
}

}  // namespace oscnet
