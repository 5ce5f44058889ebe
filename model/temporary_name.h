#pragma once

#include <string>

namespace oscnet {

/// A name for a new file beside `destination`: "DESTINATION.XXXXXX", six letters or digits that
/// differ from call to call, in any thread. The name may still exist: open it exclusively and
/// try another when it does.
std::string temporary_name(const std::string& destination);

}  // namespace oscnet
