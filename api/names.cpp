/*
 * Maps activation, rule and loss codes to their static names by looking each up in its own table;
 * a code with no entry gives null.
 */
#include "api/names.h"

#include "network/activation_table.h"
#include "network/loss_table.h"
#include "network/update_rules.h"

namespace oscnet {

const char* activation_name(int code) noexcept {
  const Activation* activation = activation_of(code);
  return activation != nullptr ? activation->name : nullptr;
}

const char* optimizer_name(int code) noexcept {
  return update_rule_name(code);
}

const char* loss_name(int code) noexcept {
  const Loss* loss = loss_of(code);
  return loss != nullptr ? loss->name : nullptr;
}

}  // namespace oscnet
