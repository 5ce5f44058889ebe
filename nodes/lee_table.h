#pragma once

namespace oscnet {

/// Rows of the oscillator table, one per input of the sweep -1, -0.998, ..., 1.
inline constexpr int kLeeRows = 1001;
/// Recorded oscillator outputs per row.
inline constexpr int kLeeSamples = 100;
/// Steepness of the oscillator's transfer function, and of its surrogate derivative.
inline constexpr double kLeeSteepness = 4.0;

/// An exponential function: the runtime library's, or the library's own.
using ExpFunction = double (*)(double);

/// The runtime library's exp.
double library_exp(double x);

/// Runs the Lee oscillator once over the input sweep, with transfer tanh(k a) computed with
/// `exp`, and writes kLeeRows x kLeeSamples outputs, row-major, into `destination`. Returns the
/// number of inputs swept (kLeeRows; nothing is written past the table).
int sweep_lee_oscillator(double k, double* destination, ExpFunction exp = library_exp);

/// The table for kLeeSteepness, swept once per process on first use (thread-safe) and read-only
/// afterwards, with the runtime library's exp.
const double* shared_lee_table();

/// The same with the library's own exp: the same bits on every processor, for network handles.
const double* portable_lee_table();

}  // namespace oscnet
