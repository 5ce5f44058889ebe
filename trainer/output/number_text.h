#ifndef OSCNET_TRAINER_OUTPUT_NUMBER_TEXT_H
#define OSCNET_TRAINER_OUTPUT_NUMBER_TEXT_H

#include <string>

namespace trainer {

/// The shortest text that reads back as exactly `value`, written as Python writes floats:
/// "0.1", "2.0", "1e-05", "1e+16". `value` must be finite.
std::string format_double(double value);

}  // namespace trainer

#endif
