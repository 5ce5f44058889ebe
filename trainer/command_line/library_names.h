#ifndef OSCNET_TRAINER_COMMAND_LINE_LIBRARY_NAMES_H
#define OSCNET_TRAINER_COMMAND_LINE_LIBRARY_NAMES_H

#include <optional>
#include <string>
#include <string_view>

namespace trainer {

/// One of the library's families of codes, named by one of its name functions
/// (oscnet_activation_name, oscnet_optimizer_name, oscnet_loss_name).
using NameOf = const char* (*)(int code);

/// The code whose name is `name`, if one is.
std::optional<int> code_named(NameOf name_of, std::string_view name);

/// "a, b or c": every name of the family, with `extra` last when not empty, for messages and
/// the help; joined by `separator` instead of commas when given.
std::string names_list(NameOf name_of, const std::string& extra = "",
                       const std::string& separator = "");

}  // namespace trainer

#endif
