/*
 * Scalar and array exp and log that call the current level's kernel table, passing each scalar as
 * an array of one.
 */
#include "network/kernels/portable_calls.h"

#include "network/kernels/kernel_dispatch.h"

namespace oscnet::portable {

double exp(double x) {
  double y;
  kernels::kernels().exp(&x, &y, 1);
  return y;
}

double log(double x) {
  double y;
  kernels::kernels().log(&x, &y, 1);
  return y;
}

void exp_array(const double* in, double* out, std::ptrdiff_t count) {
  kernels::kernels().exp(in, out, count);
}

}  // namespace oscnet::portable
