/*
 * Maps each kind of column name to the key that holds it in a model file. The kind indexes a fixed
 * table directly, so callers check it with names_kind_known first.
 */
#include "model/column_names.h"

namespace oscnet {

const char* names_key(int kind) {
  static const char* const keys[ColumnNames::kKinds] = {"input_names", "target_names",
                                                        "class_names"};
  return keys[kind];
}

}  // namespace oscnet
