#include "network/portable_normal.h"

#include <cmath>

#include "network/kernels/portable_calls.h"

namespace oscnet {

double unit_interval(std::mt19937& engine) {
  const auto high = static_cast<double>(engine() >> 5);   // 27 bits
  const auto low = static_cast<double>(engine() >> 6);    // 26 bits
  return (high * 67108864.0 + low) / 9007199254740992.0;  // / 2^53
}

double PortableNormal::operator()(std::mt19937& engine) {
  if (have_saved_) {
    have_saved_ = false;
    return saved_;
  }
  // Points of the square drawn until one falls inside the unit circle, but not at its centre.
  double x = 0.0, y = 0.0, s = 0.0;
  do {
    x = 2.0 * unit_interval(engine) - 1.0;
    y = 2.0 * unit_interval(engine) - 1.0;
    s = x * x + y * y;
  } while (s >= 1.0 || s == 0.0);
  const double factor = std::sqrt(-2.0 * portable::log(s) / s) * deviation_;
  saved_ = y * factor;
  have_saved_ = true;
  return x * factor;
}

}  // namespace oscnet
