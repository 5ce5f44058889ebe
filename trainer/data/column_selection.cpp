/*
 * Turns a parsed table into the network's dataset, following the column request from the command
 * line. A Selector runs fixed steps in order. It checks the request, then uses Columns to claim
 * the time and label columns, then the targets, then the inputs, and no column can take a second
 * role. It then writes the description and builds the rows: one lagged window per time t, or one
 * row per table row with one-hot targets for a classification. Columns looks up a reference by
 * exact header name first, then as a 1-based number, and classes_of finds and orders the label
 * values. Every rejected request throws InputError naming the table.
 */
#include "trainer/data/column_selection.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "model/text_excerpt.h"
#include "trainer/input/input_error.h"

namespace trainer {
namespace {

// One output per class: a label column of many distinct values is a column of numbers, or of
// names, and no classification.
constexpr std::size_t kMaxClasses = 256;
// How many column names a message lists, and how much of each.
constexpr std::size_t kListedNames = 8;
constexpr std::size_t kShownName = 24;

// counted(1, "row") gives "1 row" and counted(3, "row") gives "3 rows"; only a plain trailing s is
// added.
std::string counted(std::size_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// "a, b, c and 4 more", each name quoted short.
std::string name_list(const std::vector<std::string>& names) {
  // With twelve names, the first eight are joined by commas and " and 4 more" follows; an empty
  // list gives an empty string.
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kListedNames; ++i) {
    text += (i > 0 ? ", " : "") + oscnet::excerpt(names[i], kShownName);
  }
  if (names.size() > kListedNames)
    text += " and " + std::to_string(names.size() - kListedNames) + " more";
  return text;
}

// Each table column holds exactly one role; the columns left unused are the ones reported as
// skipped.
enum class Role { unused, time, label, target, input };

const char* role_name(Role role) {
  switch (role) {
    case Role::time:
      return "the --time column";
    case Role::label:
      return "the --classify column";
    case Role::target:
      return "a target";
    case Role::input:
      return "an input";
    default:
      return "unused";
  }
}

class Columns {
 public:
  // The name map is filled from the last column backward, so when two headers share a name the
  // earlier column's index is written last and wins.
  explicit Columns(const Table& table) : table_(table), roles_(table.columns(), Role::unused) {
    for (std::size_t c = table.columns(); c-- > 0;) by_name_[table.column_names[c]] = c;
  }

  // The column `reference` names, if the table has it.
  std::optional<std::size_t> find(const std::string& reference, bool by_name_only) const {
    // An exact header name is tried first, so a header literally named "3" hides the third column.
    // Only all-digit references of at most nine digits are read as numbers, so stoul cannot
    // overflow and signs, spaces or empty text never match. For example, "2" in a five-column
    // table gives index 1, while "0" and "6" give nothing.
    if (const auto named = by_name_.find(reference); named != by_name_.end()) return named->second;
    if (by_name_only || reference.empty() || reference.size() > 9 ||
        !std::all_of(reference.begin(), reference.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    const std::size_t number = std::stoul(reference);
    if (number < 1 || number > table_.columns()) return std::nullopt;
    return number - 1;
  }

  std::size_t require(const std::string& reference, const std::string& option) const {
    if (const auto found = find(reference, false)) return *found;
    throw InputError(option + ": " + table_.name + " has no column '" + oscnet::excerpt(reference) +
                     "'; its columns are " + name_list(table_.column_names));
  }

  // A second role for a column throws, naming the option and the role already held. This is what
  // keeps, say, the --time column from also being a target.
  void claim(std::size_t column, Role role, const std::string& option) {
    if (roles_[column] != Role::unused) {
      throw InputError(option + ": " + table_.column_label(column) + " is already " +
                       role_name(roles_[column]));
    }
    roles_[column] = role;
  }

  Role role(std::size_t column) const { return roles_[column]; }

 private:
  const Table& table_;
  std::vector<Role> roles_;
  std::unordered_map<std::string, std::size_t> by_name_;
};

// The class of each row and the classes in order: numbers numerically, text by its bytes.
struct Classes {
  std::vector<std::string> names;
  std::vector<std::size_t> of_row;
};

// Rows are labelled with each class's index into names. Both branches stop early once a 257th
// class appears, leave of_row unfilled, and then throw below.
Classes classes_of(const Table& table, std::size_t column) {
  Classes classes;
  classes.of_row.reserve(table.rows());
  if (table.is_numeric_column(column)) {
    // Distinct values sort numerically in the map; keeping each value's first row names the class
    // by its text as written there, so "1.0" and a later "1" form one class named "1.0".
    std::map<double, std::size_t> first_row;  // each value named as it is first written
    for (std::size_t r = 0; r < table.rows(); ++r) first_row.emplace(table.number(r, column), r);
    std::map<double, std::size_t> index;
    for (const auto& [value, row] : first_row) {
      index.emplace(value, classes.names.size());
      classes.names.emplace_back(table.text(row, column));
      if (classes.names.size() > kMaxClasses) break;
    }
    if (classes.names.size() <= kMaxClasses) {
      for (std::size_t r = 0; r < table.rows(); ++r) {
        classes.of_row.push_back(index.at(table.number(r, column)));
      }
    }
  } else {
    // std::less<> lets string_view labels be looked up without building a string for each row.
    std::map<std::string, std::size_t, std::less<>> index;
    for (std::size_t r = 0; r < table.rows(); ++r) {
      const std::string_view label = table.text(r, column);
      if (label.empty()) {
        throw InputError(table.name + ", line " + std::to_string(table.lines[r]) + ", " +
                         table.column_label(column) + ": the label is empty");
      }
      if (index.find(label) == index.end()) {
        index.emplace(std::string(label), 0);
        if (index.size() > kMaxClasses) break;
      }
    }
    // Indices are assigned only after all labels are collected, so they follow byte order, not
    // order of appearance: labels b, a, b give names a, b and of_row 1, 0, 1.
    for (auto& [label, position] : index) {
      position = classes.names.size();
      classes.names.push_back(label);
    }
    if (classes.names.size() <= kMaxClasses) {
      for (std::size_t r = 0; r < table.rows(); ++r) {
        classes.of_row.push_back(index.find(table.text(r, column))->second);
      }
    }
  }
  if (classes.names.size() > kMaxClasses) {
    throw InputError("--classify: " + table.name + ", " + table.column_label(column) +
                     " holds more than " + std::to_string(kMaxClasses) +
                     " distinct labels; a label column holds a few classes");
  }
  return classes;
}

// Lags 1, 2, 6 give "1, 2, 6".
std::string lag_list(const std::vector<int>& lags) {
  std::string text;
  for (std::size_t i = 0; i < lags.size(); ++i)
    text += (i > 0 ? ", " : "") + std::to_string(lags[i]);
  return text;
}

}  // namespace

std::string lagged_name(const std::string& name, int offset) {
  if (offset == 0) return name + "(t)";
  return name + (offset < 0 ? "(t-" : "(t+") + std::to_string(offset < 0 ? -offset : offset) + ")";
}

namespace {

// Builds a selection step by step: the request checked, the columns claimed for their roles,
// then the rows.
class Selector {
 public:
  Selector(const Table& table, const ColumnRequest& request)
      : table_(table),
        request_(request),
        columns_(table),
        lagged_(!request.lags.empty()),
        classifying_(!request.classify.empty()),
        predicting_(request.predicting) {}

  // The order of the steps matters. Time and label are claimed first, so the default targets skip
  // them; targets come before inputs, so the default inputs are whatever remains; describe runs
  // before lagged_rows, which appends to the description. rows is taken from source_rows because
  // both builders push one source row per dataset row. Moving selection_ out means select runs
  // once per Selector.
  Selection select() {
    check_request();
    claim_time_and_label();
    claim_targets();
    claim_inputs();
    describe();
    if (lagged_) {
      lagged_rows();
    } else {
      plain_rows();
    }
    selection_.data.rows = selection_.source_rows.size();
    return std::move(selection_);
  }

 private:
  void check_request() const {
    if (classifying_ && !request_.targets.empty()) {
      throw InputError("--classify names the target column; give it without --target");
    }
    if (classifying_ && lagged_) {
      throw InputError(
          "--classify does not go with --lags: lagged rows forecast the series' numbers");
    }
    const std::vector<int>& lags = request_.lags;
    // Each lag is searched for among the lags before it, so lags 1, 3, 1 throw at the second 1.
    for (auto lag = lags.begin(); lag != lags.end(); ++lag) {
      if (std::find(lags.begin(), lag, *lag) != lag) {
        throw InputError("--lags: " + std::to_string(*lag) + " appears twice");
      }
    }
  }

  void claim_time_and_label() {
    if (!request_.time.empty()) {
      time_ = columns_.require(request_.time, "--time");
      columns_.claim(*time_, Role::time, "--time");
    }
    // Rows to predict need not hold their targets or labels; when they do, those are no inputs.
    if (classifying_) {
      // When predicting, the label column may be missing from the rows; label_ then stays empty
      // and nothing is claimed.
      label_ = predicting_ ? columns_.find(request_.classify, false)
                           : columns_.require(request_.classify, "--classify");
      if (label_) columns_.claim(*label_, Role::label, "--classify");
    }
  }

  void claim_targets() {
    if (!request_.targets.empty()) {
      for (const std::string& reference : request_.targets) {
        // Without lags, rows to predict may lack named targets, which are then skipped. With lags,
        // the targets' past values are inputs, so each target must exist.
        const auto column = predicting_ && !lagged_ ? columns_.find(reference, false)
                                                    : columns_.require(reference, "--target");
        if (!column) continue;
        columns_.claim(*column, Role::target, "--target");
        targets_.push_back(*column);
      }
      return;
    }
    // A classification's target is its label column, and rows to predict without lags read no
    // targets, so neither picks default targets.
    if (classifying_ || (predicting_ && !lagged_)) return;
    std::vector<std::size_t> candidates;
    for (std::size_t c = 0; c < table_.columns(); ++c) {
      if (columns_.role(c) == Role::unused) candidates.push_back(c);
    }
    // The defaults are the last `count` unused columns in table order. With five columns, column 0
    // as --time and count 1, the candidates are 1 to 4 and column 4 is the target. Without lags at
    // least one candidate must be left for the inputs; with lags the targets' own pasts are
    // inputs, so all candidates may be targets.
    const std::size_t count = request_.target_count;
    if (!lagged_ && count >= candidates.size()) {
      throw InputError(table_.name + " has " + counted(candidates.size(), "column") + ", so " +
                       counted(count, "target column") +
                       " leave no input; --targets must be below the column count");
    }
    if (count > candidates.size()) {
      throw InputError(table_.name + " has " + counted(candidates.size(), "column") +
                       ", fewer than --targets " + std::to_string(count));
    }
    for (std::size_t c = candidates.size() - count; c < candidates.size(); ++c) {
      columns_.claim(candidates[c], Role::target, "--targets");
      targets_.push_back(candidates[c]);
    }
  }

  void claim_inputs() {
    for (const std::string& reference : request_.inputs) {
      const bool recorded = !request_.inputs_recorded_in.empty();
      // Names recorded in a weights file must match a header exactly, so a column number cannot
      // stand in for one; this check comes before require so the message names the weights file.
      if (recorded && !columns_.find(reference, true)) {
        throw InputError(table_.name + " has no column '" + oscnet::excerpt(reference) +
                         "', an input of the network in " + request_.inputs_recorded_in +
                         "; its columns are " + name_list(table_.column_names));
      }
      const std::size_t column = columns_.require(reference, "--inputs");
      // With lags a target's past is an input already.
      if (lagged_ && columns_.role(column) == Role::target) continue;
      columns_.claim(column, Role::input, "--inputs");
      inputs_.push_back(column);
    }
    // Default inputs are the unused numeric columns, and only without lags; with lags and no
    // --inputs, the series are the targets alone.
    if (request_.inputs.empty() && !lagged_) {
      for (std::size_t c = 0; c < table_.columns(); ++c) {
        if (columns_.role(c) == Role::unused && table_.is_numeric_column(c)) {
          columns_.claim(c, Role::input, "--inputs");
          inputs_.push_back(c);
        }
      }
    }
    if (!lagged_ && inputs_.empty()) {
      throw InputError(table_.name +
                       " has no numeric column left for the inputs; --inputs names them");
    }
  }

  // The class column's name, the columns left unused, and the data's one-line description.
  void describe() {
    // Named as the table names it, or, absent from rows to predict, as the command line does.
    selection_.label_name = label_ ? table_.column_names[*label_] : request_.classify;
    // Skipped columns include non-numeric ones the default inputs passed over.
    for (std::size_t c = 0; c < table_.columns(); ++c) {
      if (columns_.role(c) == Role::unused) selection_.skipped.push_back(table_.column_names[c]);
    }
    // given_columns starts with the time column; the row builders append their series or input
    // columns after it.
    if (time_) selection_.given_columns.push_back(*time_);
    std::string& description = selection_.data.description;
    // For a table t with 120 rows, 5 columns, a header and an unused column id, this gives "t (120
    // rows, 5 columns, with a header; skipped: id)".
    description = table_.name + " (" + counted(table_.rows(), "row") + ", " +
                  counted(table_.columns(), "column") +
                  (table_.has_header ? ", with a header" : "");
    if (!selection_.skipped.empty()) description += "; skipped: " + name_list(selection_.skipped);
    description += ")";
  }

  // Rows of the series' past values: the targets' series first, then the inputs'.
  void lagged_rows() {
    Dataset& data = selection_.data;
    std::vector<std::size_t> series = targets_;
    series.insert(series.end(), inputs_.begin(), inputs_.end());
    selection_.given_columns.insert(selection_.given_columns.end(), series.begin(), series.end());
    // The longest lag sets the first t at which every past value exists; lags is non-empty here,
    // because lagged_ is set only then.
    const auto longest =
        static_cast<std::size_t>(*std::max_element(request_.lags.begin(), request_.lags.end()));
    // Rows to predict need no target ahead, so they run to the last table row.
    const auto ahead = predicting_ ? std::size_t{0} : static_cast<std::size_t>(request_.horizon);
    // With 100 rows, lags up to 6 and horizon 1, at least 8 rows are needed; t then runs from 6 to
    // 98, giving 93 rows, or 94 when predicting.
    if (table_.rows() <= longest + ahead) {
      throw InputError(table_.name + " has " + counted(table_.rows(), "row") + "; lags up to " +
                       std::to_string(longest) +
                       (predicting_ ? "" : " and a horizon of " + std::to_string(ahead)) +
                       " need at least " + std::to_string(longest + ahead + 1));
    }
    // Names follow the order the values are pushed below: series by series, each in the given lag
    // order. Targets y, input x and lags 1, 2 give y(t-1), y(t-2), x(t-1), x(t-2).
    for (const std::size_t s : series) {
      for (const int lag : request_.lags) {
        data.input_names.push_back(lagged_name(table_.column_names[s], -lag));
      }
    }
    for (const std::size_t c : targets_) {
      data.target_names.push_back(lagged_name(table_.column_names[c], request_.horizon));
    }
    for (std::size_t t = longest; t + ahead < table_.rows(); ++t) {
      for (const std::size_t s : series) {
        for (const int lag : request_.lags) {
          data.inputs.push_back(table_.number(t - static_cast<std::size_t>(lag), s));
        }
      }
      // current_values keeps each target's value at t beside its value at t + ahead, for the naive
      // forecast.
      if (!predicting_) {
        for (const std::size_t c : targets_) {
          data.targets.push_back(table_.number(t + ahead, c));
          data.current_values.push_back(table_.number(t, c));
        }
      }
      // The label is taken at the target's time t + ahead, while source_rows records t.
      if (time_) data.row_labels.emplace_back(table_.text(t + ahead, *time_));
      selection_.source_rows.push_back(t);
    }
    std::vector<std::string> series_names;
    for (const std::size_t s : series) series_names.push_back(table_.column_names[s]);
    data.description += "; lags " + lag_list(request_.lags) + " of " + name_list(series_names) +
                        (predicting_ ? "" : ", " + std::to_string(request_.horizon) + " ahead");
    data.time_ordered = true;
  }

  // A row of the table per row; a classification's targets one-hot, one output per class.
  void plain_rows() {
    Dataset& data = selection_.data;
    selection_.given_columns.insert(selection_.given_columns.end(), inputs_.begin(), inputs_.end());
    for (const std::size_t c : inputs_) data.input_names.push_back(table_.column_names[c]);
    Classes classes;
    // The classes are read only when training. Rows to predict get no class names and no target
    // names from this step.
    if (classifying_ && !predicting_) {
      classes = classes_of(table_, *label_);
      if (classes.names.size() < 2) {
        throw InputError("--classify: " + table_.name + ", " + table_.column_label(*label_) +
                         " holds the single class '" + oscnet::excerpt(classes.names[0]) +
                         "'; a classification needs two or more");
      }
      data.class_names = classes.names;
      data.target_names = classes.names;
    } else if (!predicting_) {
      for (const std::size_t c : targets_) data.target_names.push_back(table_.column_names[c]);
    }
    for (std::size_t r = 0; r < table_.rows(); ++r) {
      for (const std::size_t c : inputs_) data.inputs.push_back(table_.number(r, c));
      if (!predicting_ && classifying_) {
        // With classes a, b, c, a row of class b gets targets 0, 1, 0.
        for (std::size_t k = 0; k < classes.names.size(); ++k) {
          data.targets.push_back(k == classes.of_row[r] ? 1.0 : 0.0);
        }
      } else if (!predicting_) {
        // Target values follow the order of targets_, matching target_names.
        for (const std::size_t c : targets_) data.targets.push_back(table_.number(r, c));
      }
      if (time_) data.row_labels.emplace_back(table_.text(r, *time_));
      selection_.source_rows.push_back(r);
    }
  }

  // select_from_table uses the Selector as a temporary within one call, so the referenced table
  // and request outlive it.
  const Table& table_;
  const ColumnRequest& request_;
  Columns columns_;
  const bool lagged_;
  const bool classifying_;
  const bool predicting_;
  std::optional<std::size_t> time_;
  std::optional<std::size_t> label_;
  // Column indices in claim order; this order fixes the order of the values within each row.
  std::vector<std::size_t> targets_;
  std::vector<std::size_t> inputs_;
  Selection selection_;
};

}  // namespace

Selection select_from_table(const Table& table, const ColumnRequest& request) {
  return Selector(table, request).select();
}

}  // namespace trainer
