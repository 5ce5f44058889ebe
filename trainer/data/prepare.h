#ifndef OSCNET_TRAINER_DATA_PREPARE_H
#define OSCNET_TRAINER_DATA_PREPARE_H

#include "trainer/command_line/options.h"
#include "trainer/data/run_state.h"

namespace trainer {

/// The data and the network to train, read and checked: the data and the model file read,
/// the columns selected, the layers and the loss chosen, the rows split and arranged. Throws
/// InputError for anything that cannot be used, OutOfMemory when reading runs out of memory.
RunState prepare_run(const Options& options);

}  // namespace trainer

#endif
