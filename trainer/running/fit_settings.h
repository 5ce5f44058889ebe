#ifndef OSCNET_TRAINER_RUNNING_FIT_SETTINGS_H
#define OSCNET_TRAINER_RUNNING_FIT_SETTINGS_H

#include <cstdint>
#include <string>

#include "trainer/data/run_state.h"

namespace trainer {

/// The options text oscnet_fit takes for the run of `seed`, every option written out: the
/// rows the fit is given are the training rows, then the validation rows, so the validation rows
/// are the last ones (validation_split=tail) in the share that gives their count. Numbers are
/// written to read back exactly.
std::string fit_options_text(const RunState& state, std::uint32_t seed);

/// The rows oscnet_fit is given: training, then validation.
std::size_t fitted_rows(const RunState& state);

}  // namespace trainer

#endif
