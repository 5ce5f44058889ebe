#pragma once

#include <random>

namespace oscnet {

/// Normal draws (mean 0, deviation `deviation`) from a Mersenne Twister by the polar method, with
/// the library's own logarithm and exact arithmetic elsewhere: the same draws on every processor,
/// which the standard library's distribution, over the C library's log, does not promise.
class PortableNormal {
 public:
  explicit PortableNormal(double deviation) : deviation_(deviation) {}
  double operator()(std::mt19937& engine);

 private:
  double deviation_;
  double saved_ = 0.0;  // the second draw of the last pair
  bool have_saved_ = false;
};

/// A uniform double in [0, 1) from 53 bits of two 32-bit draws, exactly as written.
double unit_interval(std::mt19937& engine);

}  // namespace oscnet
