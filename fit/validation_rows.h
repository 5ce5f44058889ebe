#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fit/fit_options.h"

namespace oscnet {

/// The rows a fit trains on and those it validates on, by index into the rows it was given,
/// each in the given order.
struct RowRoles {
  std::vector<std::size_t> training;
  std::vector<std::size_t> validation;
};

/// Holds out `fraction` of `rows` (rounded to the nearest row) for validation: the last ones
/// with ValidationSplit::tail, rows drawn from the seed's splitting stream with random. Returns
/// false, with `message`, when a fraction above 0 rounds to no row or leaves none to train on.
bool choose_validation_rows(std::size_t rows, double fraction, ValidationSplit split,
                            std::uint32_t seed, RowRoles& roles, std::string& message);

}  // namespace oscnet
