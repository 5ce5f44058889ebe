#pragma once

#include <cstddef>

namespace oscnet {

/// Steps of work a reader did (bytes read from a file, bytes looked at, keys compared), so that
/// tests can tell how much of a hostile input was touched without timing anything.
struct ReadWork {
  std::size_t steps = 0;
};

/// Adds `steps` to `work` when there is one.
inline void count_work(ReadWork* work, std::size_t steps = 1) {
  if (work != nullptr) work->steps += steps;
}

}  // namespace oscnet
