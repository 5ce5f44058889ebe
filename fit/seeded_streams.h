#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace oscnet {

/// What each of a fit's random streams is for: the streams are made from the fit's seed and
/// these, so that drawing for one purpose never shifts another.
enum StreamPurpose : std::uint32_t {
  kShuffling = 1,
  kSplitting = 5,          ///< which rows validate, with validation_split=random
  kValidationNetwork = 6,  ///< the oscillator's draws of the validation loss after each epoch
};

/// One of several independent generators made from a seed.
std::mt19937 seeded_stream(std::uint32_t seed, std::uint32_t purpose);

/// An index below `bound` (at least 1, below 2^32), every one equally likely, the same on
/// every platform.
std::size_t draw_below(std::mt19937& engine, std::size_t bound);

/// Shuffles `order` in place (Fisher-Yates with draw_below).
void shuffle_rows(std::vector<std::size_t>& order, std::mt19937& engine);

}  // namespace oscnet
