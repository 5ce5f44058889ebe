#ifndef OSCNET_TRAINER_COMMAND_LINE_OPTION_TABLE_H
#define OSCNET_TRAINER_COMMAND_LINE_OPTION_TABLE_H

#include <string>
#include <string_view>
#include <vector>

#include "trainer/command_line/options.h"

namespace trainer {

/// The options as read so far, and the flags whose meaning depends on others given with them.
struct CommandLine {
  Options options;
  bool no_scale = false;
  bool shuffle = false;
  bool in_order = false;
};

/// One option of the command line: how it is written, what it says in --help, and what it
/// does to the command line read so far.
struct OptionEntry {
  std::string section;  ///< the --help heading it goes under
  std::string name;     ///< "--data"
  std::string alias;    ///< another spelling ("-h"), or empty
  std::string value;    ///< what it takes ("FILE.csv"), or empty for a flag
  std::string help;     ///< one paragraph, wrapped when printed
  /// Takes the option's value (empty for a flag); throws InputError for a bad one.
  void (*apply)(CommandLine& line, std::string_view name, std::string_view value);
};

/// Every option, in the order --help lists them.
const std::vector<OptionEntry>& option_table();

/// The option spelled `name` (its name or its alias), or null.
const OptionEntry* find_option(std::string_view name);

/// The --help text: the usage, then each section of the table, then the exit statuses.
std::string usage_text();

}  // namespace trainer

#endif
