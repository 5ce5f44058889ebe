/*
 * Translates activation codes to and from the library's names, with "none" standing for
 * kNoActivation.
 */
#include "trainer/command_line/activation.h"

#include "oscnet.h"
#include "trainer/command_line/library_names.h"

namespace trainer {
namespace {

constexpr const char* kNone = "none";

}  // namespace

std::string activation_name(int code) {
  const char* name = oscnet_activation_name(code);
  // A code the library names nothing for prints as "none".
  return name != nullptr ? name : kNone;
}

std::optional<int> activation_from_name(std::string_view name) {
  if (name == kNone) return kNoActivation;
  return code_named(oscnet_activation_name, name);
}

std::string activation_names() {
  return names_list(oscnet_activation_name, kNone);
}

}  // namespace trainer
