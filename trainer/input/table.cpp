/*
 * Gives access to the cells of a parsed table. Each cell's text is a slice of one shared string,
 * bounded by text_ends. number returns a cell's finite value, or throws an InputError that says
 * where the cell is and why it is not a number.
 */
#include "trainer/input/table.h"

#include "model/text_excerpt.h"
#include "trainer/input/cell_number.h"
#include "trainer/input/input_error.h"

namespace trainer {

std::string_view Table::text(std::size_t row, std::size_t column) const {
  const std::size_t index = row * columns() + column;
  // text_ends holds only end offsets, so each cell begins where the one before it ended. With
  // texts "abc" and text_ends {2, 3}, cell 0 is "ab" and cell 1 is "c".
  const std::size_t start = index == 0 ? 0 : text_ends[index - 1];
  return std::string_view(texts).substr(start, text_ends[index] - start);
}

std::string Table::column_label(std::size_t column) const {
  const std::string number = "column " + std::to_string(column + 1);
  return has_header ? number + " (" + oscnet::excerpt(column_names[column]) + ")" : number;
}

double Table::number(std::size_t row, std::size_t column) const {
  const double value = cells[row * columns() + column];
  // A finite value returns at once. Only NaN cells, which the reader could not take as finite
  // numbers, go on to the slower diagnosis below.
  if (!std::isnan(value)) return value;
  const std::string at =
      name + ", line " + std::to_string(lines[row]) + ", " + column_label(column);
  const std::string_view cell = text(row, column);
  if (cell.empty()) throw InputError(at + ": the cell is empty");
  const std::string quoted = "'" + oscnet::excerpt(cell) + "'";
  double ignored = 0.0;
  // read_number runs again only to classify the failure; the value it produces is thrown away.
  switch (read_number(cell, ignored)) {
    case CellKind::not_finite:
      throw InputError(at + ": " + quoted + " is not a finite number");
    case CellKind::out_of_range:
      throw InputError(at + ": " + quoted + " is beyond the range of doubles");
    default:
      break;
  }
  std::string hint;
  // A semicolon or a tab in the cell suggests the file uses another separator, and that hint wins.
  // The header hint is given only for the first row of a table without a header.
  if (cell.find_first_of(";\t") != std::string_view::npos) {
    hint = " (cells are separated by commas)";
  } else if (!has_header && row == 0) {
    hint = " (the first line is read as data: a header holds names only)";
  }
  throw InputError(at + ": " + quoted + " is not a number" + hint);
}

}  // namespace trainer
