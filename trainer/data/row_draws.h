#ifndef OSCNET_TRAINER_DATA_ROW_DRAWS_H
#define OSCNET_TRAINER_DATA_ROW_DRAWS_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace trainer {

/// The stream that draws the held-out rows, among the streams a seed makes: the library's fit
/// draws its validation rows from the same stream, so that a fit of the same rows with
/// validation_split=random holds out the rows this program does (with no test rows).
constexpr std::uint32_t kSplitting = 5;

/// One of several independent generators made from a seed.
std::mt19937 random_stream(std::uint32_t seed, std::uint32_t purpose);

/// An index below `bound` (at least 1, below 2^32), every one equally likely, the same on
/// every platform.
std::size_t draw_below(std::mt19937& engine, std::size_t bound);

/// Shuffles `order` in place (Fisher-Yates with draw_below).
void shuffle(std::vector<std::size_t>& order, std::mt19937& engine);

}  // namespace trainer

#endif
