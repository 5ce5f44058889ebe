/*
 * Keeps and reads the column names of a handle, with one list per kind of names, indexed by kind.
 * A list is either empty or exactly as long as the network's input width or output width, as
 * names_per_input(kind) chooses. set_handle_names checks and copies every string before it takes
 * the network's lock, then swaps the new list in. handle_name returns a pointer into the stored
 * list, read under the same lock.
 */
#include "api/handle_names.h"

#include <mutex>
#include <string>
#include <vector>

#include "api/handles.h"
#include "api/last_error.h"
#include "model/column_names.h"

namespace oscnet {
namespace {

// Whether `kind` is a kind of names; records the failure of `function` when not.
bool known_kind(int kind, const char* function) {
  if (names_kind_known(kind)) return true;
  set_last_error(
      "%s: kind %d is no kind of names; the kinds are %d inputs, %d targets and %d "
      "classes",
      function, kind, OSCNET_NAMES_INPUTS, OSCNET_NAMES_TARGETS, OSCNET_NAMES_CLASSES);
  return false;
}

// How many names of `kind` the network takes: one per input or one per output.
int names_width(const oscnet_network& net, int kind) {
  return static_cast<int>(names_per_input(kind) ? net.network.input_width()
                                                : net.network.output_width());
}

}  // namespace

int set_handle_names(oscnet_network* net, int kind, const char* const* names, int count) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_set_names";
  if (net == nullptr) {
    set_last_error("%s: net is NULL", function);
    return OSCNET_ERROR_ARGUMENT;
  }
  if (!known_kind(kind, function)) return OSCNET_ERROR_ARGUMENT;
  const int width = names_width(*net, kind);
  // Count 0 forgets the list. For a network with 3 outputs, a list sized by output width accepts a
  // count of 3 or 0, and a count of 2 is refused.
  if (count != 0 && count != width) {
    set_last_error("%s: count must be %d, one name per %s, or 0 to forget the names; got %d",
                   function, width, names_per_input(kind) ? "input" : "output", count);
    return OSCNET_ERROR_ARGUMENT;
  }
  if (count > 0 && names == nullptr) {
    set_last_error("%s: names is NULL", function);
    return OSCNET_ERROR_ARGUMENT;
  }
  // Every pointer is checked before anything is copied, so a null pointer part way through leaves
  // the old list in place.
  for (int i = 0; i < count; ++i) {
    if (names[i] == nullptr) {
      set_last_error("%s: names[%d] is NULL", function, i);
      return OSCNET_ERROR_ARGUMENT;
    }
  }
  std::vector<std::string> copied;
  try {
    // The strings are copied before the lock is taken, so the allocations, which may throw, happen
    // outside the locked region.
    copied.assign(names, names + count);
  } catch (...) {
    set_last_failure(OSCNET_ERROR_MEMORY, "%s: out of memory", function);
    return OSCNET_ERROR_MEMORY;
  }
  // The old names go when `copied` does, after the lock is given back.
  const std::lock_guard<NetworkMutex> lock(net->network.mutex);
  net->names.lists[kind].swap(copied);
  return OSCNET_OK;
}

const char* handle_name(const oscnet_network* net, int kind, int index) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_get_name";
  if (net == nullptr) {
    set_last_error("%s: net is NULL", function);
    return nullptr;
  }
  if (!known_kind(kind, function)) return nullptr;
  const int width = names_width(*net, kind);
  if (index < 0 || index >= width) {
    set_last_error("%s: index must be from 0 to %d, got %d", function, width - 1, index);
    return nullptr;
  }
  const std::lock_guard<NetworkMutex> lock(net->network.mutex);
  const std::vector<std::string>& list = net->names.lists[kind];
  // An empty list gives null without recording an error. The pointer stays valid only until
  // set_handle_names swaps in another list, because the old strings are destroyed when it returns.
  return list.empty() ? nullptr : list[static_cast<std::size_t>(index)].c_str();
}

}  // namespace oscnet
