/*
 * Looks up codes by name and lists the names of a family of library codes. Both walk the codes 0,
 * 1, 2 and so on, and stop at the first code whose name function returns null.
 */
#include "trainer/command_line/library_names.h"

#include <vector>

namespace trainer {

std::optional<int> code_named(NameOf name_of, std::string_view name) {
  for (int code = 0; const char* known = name_of(code); ++code) {
    if (name == known) return code;
  }
  return std::nullopt;
}

std::string names_list(NameOf name_of, const std::string& extra, const std::string& separator) {
  std::vector<std::string> names;
  for (int code = 0; const char* known = name_of(code); ++code) names.emplace_back(known);
  if (!extra.empty()) names.push_back(extra);
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) {
      // With no separator, the last pair is joined by " or " and the others by ", ". For names a,
      // b, c, k=1 adds ", " and k=2 (k+1 equals 3) adds " or ", giving "a, b or c".
      text += !separator.empty() ? separator : k + 1 == names.size() ? " or " : ", ";
    }
    text += names[k];
  }
  return text;
}

}  // namespace trainer
