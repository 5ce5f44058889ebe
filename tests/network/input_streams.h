#pragma once

// Pseudo-random test inputs that are the same on every processor and with every standard
// library: SplitMix64 bits, turned into doubles by exact arithmetic only.

#include <cstdint>

#include "network/kernels/lanes.h"

namespace oscnet::test {

class InputStream {
 public:
  explicit InputStream(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next_bits() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }

  // Uniform in [lo, hi): 53 random bits scaled, then one rounding in the affine map.
  double uniform(double lo, double hi) {
    const double unit = static_cast<double>(next_bits() >> 11) * 0x1p-53;
    return lo + (hi - lo) * unit;
  }

  // Any positive finite double, each binade equally likely: random bits with the sign cleared,
  // drawn again on zero, infinity or NaN.
  double positive_finite() {
    for (;;) {
      const std::uint64_t bits = next_bits() >> 1;
      if (bits != 0 && (bits >> 52) != 0x7ff) return lanes::from_bits(bits);
    }
  }

 private:
  std::uint64_t state_;
};

}  // namespace oscnet::test
