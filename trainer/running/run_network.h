#ifndef OSCNET_TRAINER_RUNNING_RUN_NETWORK_H
#define OSCNET_TRAINER_RUNNING_RUN_NETWORK_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trainer/data/run_state.h"
#include "trainer/running/network_handle.h"

namespace trainer {

/// Input width, hidden units and output width of the state's network.
WeightLayout layout_of(const RunState& state);

/// A network of the state's layers and loss holding `params`, made afresh with `seed`: its
/// oscillators draw as those of any network made or loaded with that seed.
Network make_network(const RunState& state, std::uint32_t seed, const std::vector<double>& params);

/// The network's outputs, in the data's units, for rows [first, first + count).
std::vector<double> predictions(Network& network, const RunState& state, std::size_t first,
                                std::size_t count);

/// The loss the network trains on, as oscnet_fit reports it, for rows [first, first + count) of
/// the data and the same rows of row-by-row `predicted` (which starts at row `first`): the mean
/// over the rows of the squared error summed over the outputs, or of the cross-entropy of the
/// softmax's probabilities, in the data's units.
double mean_loss(const std::vector<double>& predicted, const RunState& state, std::size_t first,
                 std::size_t count);

bool all_finite(const std::vector<double>& values);

/// Makes and drops a network of the state's layers, so that the library's refusal comes before
/// the report starts.
void check_network(const RunState& state);

/// A loaded network whose outputs on the training rows, or their errors, are beyond the range
/// of numbers cannot be evaluated nor trained on this data: refused with InputError before any
/// training, so that the failure is not laid at the learning rate's door.
void check_loaded_outputs(const RunState& state);

}  // namespace trainer

#endif
