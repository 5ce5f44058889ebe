/*
 * Splits the given rows into training and validation indices after checking that the held-out
 * count is neither zero for a positive fraction nor every row.
 */
#include "fit/validation_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "fit/seeded_streams.h"

namespace oscnet {
namespace {

std::string fraction_text(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", fraction);
  return text;
}

}  // namespace

bool choose_validation_rows(std::size_t rows, double fraction, ValidationSplit split,
                            std::uint32_t seed, RowRoles& roles, std::string& message) {
  // For example, 10 rows at 0.2 hold out 2, while 2 rows at 0.2 round 0.4 to 0 and are refused
  // below. A fraction of 0 holds out none.
  const auto held = static_cast<std::size_t>(std::llround(fraction * static_cast<double>(rows)));
  if (fraction > 0.0 && held == 0) {
    message = std::to_string(rows) + " rows are too few to hold out a fraction of " +
              fraction_text(fraction) + " for validation; give more rows or " +
              "validation_fraction=0";
    return false;
  }
  // For example, 3 rows at 0.9 round to 3 held out.
  if (held >= rows) {
    message = "no row is left to train on after holding out " + std::to_string(held) + " of " +
              std::to_string(rows) + " for validation";
    return false;
  }
  std::vector<std::size_t> order(rows);
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (split == ValidationSplit::random && held > 0) {
    std::mt19937 engine = seeded_stream(seed, kSplitting);
    shuffle_rows(order, engine);
    // Drawn: validation rows first, then training rows; each part back in the given order.
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(held));
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(held), order.end());
    // For example, 5 rows, 2 held, shuffled to [3,0,4,1,2], sort to [0,3 | 1,2,4] and rotate to
    // [1,2,4,0,3], so the last two rows validate.
    std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(held), order.end());
  }
  // Training rows first, the held-out ones last.
  roles.training.assign(order.begin(), order.end() - static_cast<std::ptrdiff_t>(held));
  roles.validation.assign(order.end() - static_cast<std::ptrdiff_t>(held), order.end());
  return true;
}

}  // namespace oscnet
