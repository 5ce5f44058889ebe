#pragma once

// The functions that the tables map over arrays.

// Swap for the real portable_exp.h and portable_log.h when they are in; nothing else changes.
#include "network/kernels/stand_in_exp_log.h"

namespace oscnet::lanes {
namespace {

struct Exp {
  template <class V>
  static V apply(V x) {
    return portable_exp(x);
  }
};

struct Log {
  template <class V>
  static V apply(V x) {
    return portable_log(x);
  }
};

}  // namespace
}  // namespace oscnet::lanes
