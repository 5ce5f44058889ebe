#pragma once

// The library's own exponential and logarithm (portable_exp.h, portable_log.h), called through
// the kernels of the processor's level: the same bits on every processor, unlike the C library's.
// Network handles compute with these.

#include <cstddef>

namespace oscnet::portable {

double exp(double x);
double log(double x);
/// out[i] = exp(in[i]) for i < count; `in` and `out` may be the same array.
void exp_array(const double* in, double* out, std::ptrdiff_t count);

}  // namespace oscnet::portable
