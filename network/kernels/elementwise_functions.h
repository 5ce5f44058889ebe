#pragma once

// The functions that the tables map over arrays.

#include "network/kernels/portable_exp.h"
#include "network/kernels/portable_log.h"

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
