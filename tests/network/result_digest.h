#pragma once

// A 64-bit FNV-1a digest of result bits: equal digests over the same inputs mean, short of a
// collision, the same bits.

#include <cstdint>

#include "network/kernels/lanes.h"

namespace oscnet::test {

class ResultDigest {
 public:
  void add(double x) {
    const std::uint64_t bits = lanes::bits_of(x);
    for (int i = 0; i < 64; i += 8) {
      value_ ^= (bits >> i) & 0xff;
      value_ *= 0x100000001b3;
    }
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325;
};

}  // namespace oscnet::test
