// Choosing a table's columns: by name or number, skipping text, lagged rows and classes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "trainer/data/column_selection.h"
#include "trainer/input/csv_reader.h"
#include "trainer/input/input_error.h"
#include "trainer/input/mackey_glass.h"

namespace trainer {
namespace {

using Names = std::vector<std::string>;
using Values = std::vector<double>;

// Five data rows under a header whose columns, numbered from 1 in messages, are date, temp, rain,
// wind and sky. Only date and sky hold text. In each row, rain is ten times temp and wind is temp
// plus 4, so the first row's wind is 5.
const char* const kWeather =
    "date,temp,rain,wind,sky\n"
    "2024-01-01,1,10,5,sun\n"
    "2024-01-02,2,20,6,rain\n"
    "2024-01-03,3,30,7,sun\n"
    "2024-01-04,4,40,8,fog\n"
    "2024-01-05,5,50,9,sun\n";

// The CSV is parsed under the name data.csv, which is why every expected message starts with it.
// Errors raised while parsing and while selecting both arrive here as InputError.
Selection select(const std::string& text, const ColumnRequest& request) {
  return select_from_table(parse_csv(text, "data.csv"), request);
}

// The message select_from_table raises, or "" when it selects.
std::string error_of(const std::string& text, const ColumnRequest& request) {
  try {
    // The selection is thrown away; only whether it throws matters. Any exception other than
    // InputError escapes and fails the test.
    select(text, request);
  } catch (const InputError& error) {
    return error.what();
  }
  return "";
}

// With a target count and no column names, the last column y becomes the target. The text column
// date is skipped, and the other numeric columns are the inputs. Inputs are stored row by row, so
// the first row gives 1, 2 and the second gives 4, 5.
TEST(ColumnSelection, WithoutNamesTheLastColumnIsTheTargetAndTextIsSkipped) {
  ColumnRequest request;
  request.target_count = 1;
  const Selection selection = select("date,a,b,y\n2024-01-01,1,2,3\n2024-01-02,4,5,6\n", request);
  const Dataset& data = selection.data;
  EXPECT_EQ(data.input_names, (Names{"a", "b"}));
  EXPECT_EQ(data.target_names, (Names{"y"}));
  EXPECT_EQ(data.rows, 2u);
  EXPECT_EQ(data.inputs, (Values{1, 2, 4, 5}));
  EXPECT_EQ(data.targets, (Values{3, 6}));
  EXPECT_EQ(selection.skipped, (Names{"date"}));
  // The description counts all 4 columns of the table, including the skipped one.
  EXPECT_EQ(data.description, "data.csv (2 rows, 4 columns, with a header; skipped: date)");
  EXPECT_FALSE(data.time_ordered);
  EXPECT_TRUE(data.current_values.empty());
}

// No header cell is "4", so "4" is taken as column 4, which is wind. Inputs follow the request's
// order, not the table's, so wind comes before temp. given_columns is zero-based: wind is 3 and
// temp is 1.
TEST(ColumnSelection, ColumnsByNameOrNumberAndAnExactNameWinsOverANumber) {
  ColumnRequest request;
  request.targets = {"rain"};
  request.inputs = {"4", "temp"};
  const Selection selection = select(kWeather, request);
  EXPECT_EQ(selection.data.input_names, (Names{"wind", "temp"}));
  EXPECT_EQ(selection.data.inputs[0], 5.0);
  EXPECT_EQ(selection.skipped, (Names{"date", "sky"}));
  EXPECT_EQ(selection.given_columns, (std::vector<std::size_t>{3, 1}));

  // A header cell that is a number makes its line data, so a header name is never a number;
  // without a header the columns are named "column 1", ... as well as numbered.
  request.targets = {"column 3"};
  request.inputs = {"1"};
  // A single line with no header, so column 3 is picked by name and column 1 by number. The only
  // input is therefore the first cell, 7.
  const Selection unnamed = select("7,8,9\n", request);
  EXPECT_EQ(unnamed.data.target_names, (Names{"column 3"}));
  EXPECT_EQ(unnamed.data.inputs, (Values{7}));
  request.inputs = {};
  request.targets = {"1"};
  EXPECT_EQ(select("7,8,9\n", request).data.targets, (Values{7}));
}

TEST(ColumnSelection, UnknownAndDoublyUsedColumnsAreRefusedListingTheColumns) {
  ColumnRequest request;
  request.targets = {"snow"};
  // Messages name the option that asked for the column and list every column in table order.
  EXPECT_EQ(error_of(kWeather, request),
            "--target: data.csv has no column 'snow'; its columns are date, temp, rain, wind, "
            "sky");
  // There are five columns, so 9 is neither a name nor a valid number.
  request.targets = {"9"};
  EXPECT_NE(error_of(kWeather, request).find("has no column '9'"), std::string::npos);
  request.targets = {"temp"};
  request.inputs = {"rain", "temp"};
  // In messages, columns are counted from 1, so temp is column 2 even though its index is 1.
  EXPECT_EQ(error_of(kWeather, request), "--inputs: column 2 (temp) is already a target");
  request.inputs = {"date"};
  request.time = "date";
  EXPECT_EQ(error_of(kWeather, request), "--inputs: column 1 (date) is already the --time column");
  // Many long names: the list is cut.
  std::string header;
  std::string row;
  // 30 columns, each named with 60 copies of one letter. Listing them all would take more than
  // 1800 characters. The message instead names 8 and ends with "and 22 more".
  for (int c = 0; c < 30; ++c) {
    header += (c ? "," : "") + std::string(60, 'a' + static_cast<char>(c % 26));
    row += c ? ",1" : "1";
  }
  // Resets every field, including the time column set above.
  request = {};
  request.targets = {"nothing"};
  const std::string message = error_of(header + "\n" + row + "\n", request);
  EXPECT_NE(message.find("and 22 more"), std::string::npos) << message;
  EXPECT_LT(message.size(), 400u) << message;
}

TEST(ColumnSelection, TextWhereANumberIsNeededNamesFileLineAndColumn) {
  ColumnRequest request;
  request.inputs = {"sky"};
  request.targets = {"temp"};
  EXPECT_EQ(error_of(kWeather, request), "data.csv, line 2, column 5 (sky): 'sun' is not a number");
  // A numeric column with one bad cell.
  request = {};
  // Column a is used here, so the 'n/a' on the file's third line is refused.
  EXPECT_EQ(error_of("a,y\n1,2\nn/a,3\n", request),
            "data.csv, line 3, column 1 (a): 'n/a' is not a number");
  // An unused one is no fault.
  request.inputs = {"y"};
  request.targets = {"y"};
  // With y both input and target, the reported error is the double use, not the text in the unused
  // column a.
  EXPECT_NE(error_of("a,y\n1,2\nn/a,3\n", request).find("already"), std::string::npos);
}

TEST(ColumnSelection, TooManyTargetsLeaveNoInput) {
  ColumnRequest request;
  request.target_count = 2;
  // Two targets out of two columns leave no input, so the target count must be below the column
  // count.
  EXPECT_NE(error_of("1,2\n3,4\n", request).find("--targets must be below"), std::string::npos);
  request.target_count = 1;
  // Of the two columns, name is text and y is the target, so nothing numeric remains for the
  // inputs.
  EXPECT_NE(error_of("name,y\nx,1\n", request).find("no numeric column left for the inputs"),
            std::string::npos);
}

TEST(ColumnSelection, TheTimeColumnLabelsRowsAndIsNoInput) {
  ColumnRequest request;
  request.time = "date";
  request.targets = {"wind"};
  // date labels the rows and wind is the target. Of the rest, sky is text, which leaves temp and
  // rain as inputs.
  const Selection selection = select(kWeather, request);
  EXPECT_EQ(selection.data.input_names, (Names{"temp", "rain"}));
  EXPECT_EQ(selection.data.row_labels[4], "2024-01-05");
  // Zero-based columns date, temp and rain are listed; the target wind is not.
  EXPECT_EQ(selection.given_columns, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(ColumnSelection, LagsMakeRowsOfPastValuesAndTheTargetAhead) {
  ColumnRequest request;
  request.targets = {"temp"};
  request.inputs = {"rain"};
  request.lags = {2, 0};
  request.horizon = 1;
  request.time = "date";
  // A source row t needs t - 2 >= 0 for lag 2 and t + 1 <= 4 for horizon 1, so t is 2 or 3. Each
  // column yields one input per lag, in the lags' order, and columns follow the request's order.
  const Selection selection = select(kWeather, request);
  const Dataset& data = selection.data;
  EXPECT_EQ(data.input_names, (Names{"temp(t-2)", "temp(t)", "rain(t-2)", "rain(t)"}));
  EXPECT_EQ(data.target_names, (Names{"temp(t+1)"}));
  // t = 2 and 3: t - 2 and t + 1 exist.
  EXPECT_EQ(data.rows, 2u);
  // For t = 2: temp[0] = 1, temp[2] = 3, rain[0] = 10, rain[2] = 30. For t = 3: 2, 4, 20, 40.
  EXPECT_EQ(data.inputs, (Values{1, 3, 10, 30, 2, 4, 20, 40}));
  // The targets are temp at t + 1, that is temp[3] = 4 and temp[4] = 5.
  EXPECT_EQ(data.targets, (Values{4, 5}));
  // The current values are temp at t itself: 3 and 4.
  EXPECT_EQ(data.current_values, (Values{3, 4}));
  // Each row is labelled with the date of the row it predicts, t + 1, not with the date of t.
  EXPECT_EQ(data.row_labels, (Names{"2024-01-04", "2024-01-05"}));
  EXPECT_TRUE(data.time_ordered);
  // Other numeric columns are no inputs with lags.
  EXPECT_EQ(selection.skipped, (Names{"wind", "sky"}));
  // The source rows are the zero-based t values 2 and 3.
  EXPECT_EQ(selection.source_rows, (std::vector<std::size_t>{2, 3}));

  // The current value is the naive forecast even when lag 0 is not an input.
  request.lags = {1};
  request.inputs = {};
  request.horizon = 2;
  // With lag 1 and horizon 2, t - 1 >= 0 and t + 2 <= 4 give t = 1 or 2. The inputs are temp[0]
  // and temp[1], and the targets are temp[3] and temp[4].
  const Dataset ahead = select(kWeather, request).data;
  EXPECT_EQ(ahead.inputs, (Values{1, 2}));
  EXPECT_EQ(ahead.targets, (Values{4, 5}));
  EXPECT_EQ(ahead.current_values, (Values{2, 3}));
}

TEST(ColumnSelection, LaggedRowsToPredictRunToTheEnd) {
  ColumnRequest request;
  request.targets = {"temp"};
  request.lags = {1, 0};
  request.horizon = 3;
  request.predicting = true;
  // When predicting, no value ahead is needed, so t runs from 1, as lag 1 requires, to the last
  // row, 4. That gives 4 rows and no targets, even with a horizon of 3.
  const Selection selection = select(kWeather, request);
  EXPECT_EQ(selection.data.rows, 4u);
  EXPECT_TRUE(selection.data.targets.empty());
  EXPECT_EQ(selection.source_rows.back(), 4u);
}

TEST(ColumnSelection, LagsNeedRowsAndDistinctValues) {
  ColumnRequest request;
  request.lags = {3, 0};
  request.horizon = 2;
  // The largest lag plus the horizon plus one: 3 + 2 + 1 = 6 rows are needed, and the file has 5.
  EXPECT_EQ(error_of("x\n1\n2\n3\n4\n5\n", request),
            "data.csv has 5 rows; lags up to 3 and a horizon of 2 need at least 6");
  request.lags = {6, 6};
  // The repeated lag is reported even though 2 rows are also too few for a lag of 6.
  EXPECT_EQ(error_of("x\n1\n2\n", request), "--lags: 6 appears twice");
}

TEST(ColumnSelection, LagsOfTheBuiltInSeriesGiveTheBuiltInRows) {
  // x(100) .. x(1123): t = 118 .. 1117 have x(t - 18) and x(t + 6).
  const std::vector<double> x = mackey_glass_series(1123);
  std::string text = "x\n";
  for (std::size_t t = 100; t < x.size(); ++t) {
    char number[40];
    // 17 significant digits write a double so that it reads back exactly. This lets the
    // comparisons below use exact equality.
    std::snprintf(number, sizeof number, "%.17g\n", x[t]);
    text += number;
  }
  ColumnRequest request;
  // These lags and this horizon match the built-in dataset's layout, so every field must match it
  // value for value.
  request.lags = {18, 12, 6, 0};
  request.horizon = 6;
  const Dataset lagged = select(text, request).data;
  const Dataset built_in = mackey_glass_dataset();
  EXPECT_EQ(lagged.input_names, built_in.input_names);
  EXPECT_EQ(lagged.target_names, built_in.target_names);
  EXPECT_EQ(lagged.rows, built_in.rows);
  EXPECT_EQ(lagged.inputs, built_in.inputs);
  EXPECT_EQ(lagged.targets, built_in.targets);
  EXPECT_EQ(lagged.current_values, built_in.current_values);
}

TEST(ColumnSelection, ClassesOfTextAreOrderedByTextAndOneHot) {
  ColumnRequest request;
  request.classify = "sky";
  request.time = "date";
  // date is the time column and sky holds the labels, which leaves temp, rain and wind as inputs.
  // The input column rain and the class 'rain' are distinct.
  const Selection selection = select(kWeather, request);
  const Dataset& data = selection.data;
  EXPECT_EQ(data.class_names, (Names{"fog", "rain", "sun"}));
  EXPECT_EQ(data.target_names, data.class_names);
  EXPECT_EQ(data.input_names, (Names{"temp", "rain", "wind"}));
  // Classes are sorted as text: fog, rain, sun. Each row is one-hot in that order. The rows are
  // sun, rain, sun, fog, sun, giving 001, 010, 001, 100, 001.
  EXPECT_EQ(data.targets, (Values{0, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1}));
}

TEST(ColumnSelection, ClassesOfNumbersAreOrderedNumerically) {
  ColumnRequest request;
  request.classify = "k";
  // 10 and 10.0 form one class. Sorted as numbers, the classes are -1, 9, 10, where text order
  // would put "10" before "9". The rows 10, 9, 10.0, -1 give 001, 010, 001, 100.
  const Dataset data = select("x,k\n1,10\n2,9\n3,10.0\n4,-1\n", request).data;
  EXPECT_EQ(data.class_names, (Names{"-1", "9", "10"}));
  EXPECT_EQ(data.targets, (Values{0, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0}));
  // Named by number, the column keeps its name for the predictions file.
  request.classify = "2";
  // The column is asked for by number, yet label_name is the header's name, k.
  EXPECT_EQ(select("x,k\n1,10\n2,9\n", request).label_name, "k");
  EXPECT_EQ(error_of("x,k\n1,10\n2,ten\n", request),
            "data.csv, line 3, column 2 (k): 'ten' is not a number");
}

TEST(ColumnSelection, ClassificationsAreRefusedWhereTheyCannotBe) {
  ColumnRequest request;
  request.classify = "k";
  // A column whose every label is the same is refused.
  EXPECT_EQ(error_of("x,k\n1,a\n2,a\n", request),
            "--classify: data.csv, column 2 (k) holds the single class 'a'; a classification "
            "needs two or more");
  // The empty label is on the file's third line.
  EXPECT_EQ(error_of("x,k\n1,a\n2,\n", request),
            "data.csv, line 3, column 2 (k): the label is empty");
  std::string many = "x,k\n";
  for (int r = 0; r < 300; ++r) many += "1,label " + std::to_string(r) + "\n";
  // 300 distinct labels are more than the 256 allowed.
  EXPECT_NE(error_of(many, request).find("more than 256 distinct labels"), std::string::npos);
  request.targets = {"x"};
  // A classification refuses a named target, and it refuses lags.
  EXPECT_NE(error_of("x,k\n1,a\n", request).find("without --target"), std::string::npos);
  request.targets = {};
  request.lags = {1};
  EXPECT_NE(error_of("x,k\n1,a\n", request).find("does not go with --lags"), std::string::npos);
}

TEST(ColumnSelection, RowsToPredictNeedNoTargetsOrLabels) {
  ColumnRequest request;
  request.classify = "sky";
  request.predicting = true;
  request.inputs = {"temp", "wind"};
  request.inputs_recorded_in = "w.json";
  // The data has no sky column, yet predicting needs no labels, so this selects with empty
  // targets. The inputs are the recorded names, in order.
  const Dataset data = select("temp,wind\n1,2\n3,4\n", request).data;
  EXPECT_EQ(data.inputs, (Values{1, 2, 3, 4}));
  EXPECT_TRUE(data.targets.empty());
  // Recorded names are never numbers.
  request.inputs = {"temp", "2"};
  // A name recorded in w.json is matched only as a name. Although the file has a column 2, the
  // name "2" is refused, and the message points at w.json.
  EXPECT_EQ(error_of("temp,wind\n1,2\n", request),
            "data.csv has no column '2', an input of the network in w.json; its columns are "
            "temp, wind");
}

}  // namespace
}  // namespace trainer
