// The plot read back as elements: well-formed, round ticks, the marks and panels it promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "trainer/output/svg_plot.h"

namespace trainer {
namespace {

// One start tag or self-closing tag; closing tags are checked but are not recorded as elements.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  ///< what follows the start tag up to the next tag
};

// Checks the document is well-formed as far as this writer's output goes: every start tag
// closed in order, attribute values quoted, text free of markup characters other than
// entities. Returns the elements in document order.
std::vector<Element> parsed(const std::string& svg) {
  std::vector<Element> elements;
  std::vector<std::string> open;
  // The document must begin with the XML declaration followed by a newline; parsing starts just
  // after that newline.
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
  const std::regex tag(
      R"(<(/?)([a-z]+)((?:\s+[a-zA-Z0-9-]+="[^"<>&]*(?:&[a-z]+;[^"<>&]*)*")*)\s*(/?)>)");
  const std::regex attribute(R"(([a-zA-Z0-9-]+)="([^"]*)\")");
  // Text between tags may hold only the entities amp, lt, gt and quot; any other '&', '<' or '>'
  // fails.
  const std::regex text_ok(R"(([^<>&]|&(amp|lt|gt|quot);)*)");
  std::size_t at = svg.find('\n') + 1;
  while (at < svg.size()) {
    std::smatch match;
    const std::string rest = svg.substr(at);
    // match_continuous anchors the tag at the current position, so stray text in front of a tag
    // fails instead of being skipped over.
    if (!std::regex_search(rest, match, tag, std::regex_constants::match_continuous)) {
      ADD_FAILURE() << "not a tag at " << at << ": " << rest.substr(0, 80);
      break;
    }
    at += static_cast<std::size_t>(match.length(0));
    // An element's text runs up to the next '<', or to the end of the document if there is none.
    const std::size_t next = svg.find('<', at);
    const std::string text =
        svg.substr(at, next == std::string::npos ? std::string::npos : next - at);
    EXPECT_TRUE(std::regex_match(text, text_ok)) << text;
    at = next == std::string::npos ? svg.size() : next;
    // A closing tag must name the element opened most recently; it pops that name off the stack
    // and adds no element.
    if (match[1] == "/") {
      EXPECT_FALSE(open.empty());
      if (open.empty()) break;
      EXPECT_EQ(open.back(), match[2].str());
      open.pop_back();
      continue;
    }
    Element element{match[2], {}, text};
    const std::string attributes = match[3];
    for (std::sregex_iterator it(attributes.begin(), attributes.end(), attribute), end; it != end;
         ++it) {
      EXPECT_EQ(element.attributes.count((*it)[1]), 0u) << "attribute twice";
      element.attributes[(*it)[1]] = (*it)[2];
    }
    // Only tags that are not self-closing wait on the stack for a closing tag.
    if (match[4] != "/") open.push_back(element.name);
    elements.push_back(std::move(element));
  }
  EXPECT_TRUE(open.empty());
  return elements;
}

// Compares the whole class value, so an element whose class attribute lists several names matches
// none of them.
std::vector<Element> with_class(const std::vector<Element>& elements, const std::string& name) {
  std::vector<Element> found;
  for (const Element& element : elements) {
    const auto it = element.attributes.find("class");
    if (it != element.attributes.end() && it->second == name) found.push_back(element);
  }
  return found;
}

// Keeps only text elements, each with the text up to its next tag.
std::vector<std::string> texts(const std::vector<Element>& elements) {
  std::vector<std::string> found;
  for (const Element& element : elements) {
    if (element.name == "text") found.push_back(element.text);
  }
  return found;
}

double number_in(const Element& element, const std::string& attribute) {
  return std::stod(element.attributes.at(attribute));
}

// Whether `value` is 1, 2 or 5 times a power of ten, to rounding.
bool one_two_five(double value) {
  // The 1e-9 nudge keeps an exact power such as 1000 from flooring one decade low when log10
  // rounds just under the integer; should it still fall low, the mantissa becomes 10, which is
  // also accepted. For example 200 gives power 100 and mantissa 2, so true; 300 gives mantissa 3,
  // so false. Zero or negative values give NaN or infinity here and come out false.
  const double power = std::pow(10.0, std::floor(std::log10(value) + 1e-9));
  const double mantissa = value / power;
  for (const double round : {1.0, 2.0, 5.0, 10.0}) {
    if (std::fabs(mantissa - round) < 1e-6) return true;
  }
  return false;
}

// The y-axis tick labels read as numbers, in document order.
std::vector<double> tick_values(const std::vector<Element>& elements) {
  std::vector<double> values;
  for (const std::string& text : texts(with_class(elements, "y-tick")))
    values.push_back(std::stod(text));
  return values;
}

// A single target whose predictions equal the truth, so both series share one range.
PlotData one_target(const std::vector<double>& values) {
  PlotData data;
  data.title = "t";
  data.rows_label = "test rows";
  data.target_names = {"y"};
  data.truth = values;
  data.predicted = values;
  return data;
}

TEST(SvgPlot, LinearTicksAreWholeMultiplesOfARoundStepAroundTheValues) {
  // The cases are values spread over [0, 1], a wide range crossing zero, a narrow range far from
  // zero, tiny negatives, and two equal values, where the range is zero.
  const std::vector<std::vector<double>> cases = {{0.0123, 0.987, 0.5},
                                                  {-3.7, 1234.5},
                                                  {1000.001, 1000.007, 1000.004},
                                                  {-2e-7, -1e-7},
                                                  {42.0, 42.0}};
  for (const std::vector<double>& values : cases) {
    const std::vector<double> ticks = tick_values(parsed(render_svg(one_target(values))));
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_LE(ticks.size(), 7u);
    const double step = ticks[1] - ticks[0];
    EXPECT_TRUE(one_two_five(step)) << step;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      // Equal spacing is checked to 1e-6 of a step; the next check asks that each label, as
      // printed, is a whole multiple of the step.
      EXPECT_NEAR(ticks[i], ticks[0] + step * static_cast<double>(i), 1e-6 * step);
      // To the digits the label shows.
      EXPECT_NEAR(ticks[i], std::round(ticks[i] / step) * step,
                  1e-9 * std::max(std::fabs(ticks[i]), step))
          << ticks[i];
    }
    // The ticks must reach at or beyond both ends of the values, so even {42, 42} needs at least
    // three ticks around 42.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    EXPECT_LE(ticks.front(), *low);
    EXPECT_GE(ticks.back(), *high);
  }
}

TEST(SvgPlot, LogarithmicTicksArePowersOfTenOrTheirTwoAndFiveMultiples) {
  const std::vector<std::vector<double>> cases = {
      {0.12, 0.05, 0.0018}, {0.036, 0.031}, {1e5, 1e-30}, {3.0, 3.0}, {7e-4, 2e-3}};
  for (const std::vector<double>& losses : cases) {
    PlotData data;
    // Only training loss is given, so the plot's second text is the heading of the loss panel,
    // with a logarithmic axis.
    data.training_loss = losses;
    const std::vector<Element> elements = parsed(render_svg(data));
    ASSERT_EQ(texts(elements)[1], "Loss per epoch (logarithmic)");
    const std::vector<double> ticks = tick_values(elements);
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_LE(ticks.size(), 7u);
    // Every logarithmic tick, not just the step between ticks, must be 1, 2 or 5 times a power of
    // ten, for cases that span 35 decades, lie within a single decade, or are constant.
    for (const double tick : ticks) EXPECT_TRUE(one_two_five(tick)) << tick;
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i], ticks[i - 1]);
    const auto [low, high] = std::minmax_element(losses.begin(), losses.end());
    // The relative slack of 1e-9 allows for a tick such as 1e-30 that is printed and read back
    // slightly away from the loss it covers.
    EXPECT_LE(ticks.front(), *low * (1 + 1e-9));
    EXPECT_GE(ticks.back(), *high * (1 - 1e-9));
  }
}

TEST(SvgPlot, TheBestEpochIsMarkedOnTheLossCurvesWithTheValidationLoss) {
  PlotData data;
  data.training_loss = {1.0, 0.5, 0.3, 0.2, 0.15, 0.12, 0.1, 0.09, 0.08};
  data.validation_loss = {1.1, 0.6, 0.4, 0.3, 0.28, 0.27, 0.26, 0.29, 0.3};
  data.test_loss = {1.2, 0.7, 0.5, 0.4, 0.35, 0.33, 0.32, 0.34, 0.36};
  // Epochs are counted from 1 here, so best epoch 7 is the seventh point, at index 6.
  data.best_epoch = 7;
  const std::vector<Element> elements = parsed(render_svg(data));
  std::vector<Element> curves;
  for (const Element& element : elements) {
    if (element.name == "polyline") curves.push_back(element);
  }
  ASSERT_EQ(curves.size(), 3u);
  const std::vector<Element> marks = with_class(elements, "mark");
  // Two elements carry the mark class: first a line, then its text label.
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[1].text, "best epoch 7");
  // At the seventh point of each curve.
  const std::string points = curves[0].attributes.at("points");
  std::vector<double> xs;
  // The points attribute reads "x,y x,y ..."; stod stops at the comma and so reads the x, then
  // parsing moves past the next space.
  for (std::size_t at = 0; at < points.size();) {
    xs.push_back(std::stod(points.substr(at)));
    const std::size_t space = points.find(' ', at);
    at = space == std::string::npos ? points.size() : space + 1;
  }
  ASSERT_EQ(xs.size(), 9u);
  // The mark is a vertical line, with x1 and x2 both at the seventh point's x.
  EXPECT_DOUBLE_EQ(number_in(marks[0], "x1"), xs[6]);
  EXPECT_DOUBLE_EQ(number_in(marks[0], "x2"), xs[6]);

  // A legend on a box drawn over the curves, naming all three.
  const std::vector<std::string> all = texts(elements);
  for (const char* name :
       {"training rows, during the epoch", "validation rows, after it", "test rows, after it"}) {
    EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
  }
  const std::vector<Element> boxes = with_class(elements, "legend");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].attributes.at("fill"), "white");
  const auto box = std::find_if(elements.begin(), elements.end(), [](const Element& e) {
    return e.attributes.count("class") != 0 && e.attributes.at("class") == "legend";
  });
  const auto legend_text = std::find_if(elements.begin(), elements.end(), [](const Element& e) {
    return e.text == "validation rows, after it";
  });
  const auto last_curve = std::find_if(elements.rbegin(), elements.rend(),
                                       [](const Element& e) { return e.name == "polyline"; });
  // elements.rend() - last_curve - 1 turns the reverse iterator into the forward index of the last
  // polyline; the legend box must come after it, so that it is drawn over the curves.
  EXPECT_GT(box - elements.begin(), elements.rend() - last_curve - 1);
  // The legend text must come after its box, so that it is drawn on top of it, and must lie right
  // of the box's left edge and between its top and bottom.
  EXPECT_GT(legend_text, box);
  const double left = number_in(boxes[0], "x");
  const double top = number_in(boxes[0], "y");
  EXPECT_GT(number_in(*legend_text, "x"), left);
  EXPECT_GT(number_in(*legend_text, "y"), top);
  EXPECT_LT(number_in(*legend_text, "y"), top + number_in(boxes[0], "height"));
}

TEST(SvgPlot, EpochTicksAreRoundNumbers) {
  PlotData data;
  data.training_loss.assign(1234, 0.5);
  const std::vector<std::string> ticks = texts(with_class(parsed(render_svg(data)), "x-tick"));
  // With 1234 epochs the first tick is epoch 1, not 0, followed by multiples of 200 up to 1200.
  EXPECT_EQ(ticks, (std::vector<std::string>{"1", "200", "400", "600", "800", "1000", "1200"}));
}

TEST(SvgPlot, RowLabelsNameAFewRowsWithoutOverlapping) {
  std::vector<double> values;
  PlotData data;
  for (int r = 0; r < 500; ++r) {
    values.push_back(std::sin(r / 10.0));
    data.row_labels.push_back("day " + std::to_string(r) + " <UTC>");
  }
  // The row labels were filled in first, so the rest of the one-target data is copied over field
  // by field.
  const PlotData base = one_target(values);
  data.title = base.title;
  data.rows_label = base.rows_label;
  data.target_names = base.target_names;
  data.truth = data.predicted = values;
  const std::vector<Element> ticks = with_class(parsed(render_svg(data)), "x-tick");
  ASSERT_GE(ticks.size(), 2u);
  EXPECT_LE(ticks.size(), 6u);
  // The first and last rows are always labelled, with their angle brackets escaped.
  EXPECT_EQ(ticks.front().text, "day 0 &lt;UTC&gt;");
  EXPECT_EQ(ticks.back().text, "day 499 &lt;UTC&gt;");
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    // Centred labels of 13 characters of 11 pixels: apart by more than their width.
    EXPECT_GT(number_in(ticks[i], "x") - number_in(ticks[i - 1], "x"), 13 * 11 * 0.6);
  }
}

TEST(SvgPlot, AClassificationShowsItsConfusionMatrixInPlaceOfOutputsPerClass) {
  PlotData data;
  data.title = "classes";
  data.rows_label = "test rows";
  data.target_names = {"a", "b<c", "d"};
  data.class_names = {"a", "b<c", "d"};
  data.truth = {1, 0, 0, 0, 1, 0};
  data.predicted = {0.9, 0.1, 0, 0.2, 0.7, 0.1};
  data.confusion = {{5, 1, 0}, {2, 40, 3}, {0, 0, 7}};
  const std::vector<Element> elements = parsed(render_svg(data));
  // With class names and a confusion matrix the outputs panel is replaced entirely, so no polyline
  // appears.
  for (const Element& element : elements) EXPECT_NE(element.name, "polyline");
  // The counts appear row by row, true class first, in the order of the matrix.
  EXPECT_EQ(texts(with_class(elements, "count")),
            (std::vector<std::string>{"5", "1", "0", "2", "40", "3", "0", "0", "7"}));
  EXPECT_EQ(texts(with_class(elements, "true-class")),
            (std::vector<std::string>{"a", "b&lt;c", "d"}));
  EXPECT_EQ(texts(with_class(elements, "predicted-class")),
            (std::vector<std::string>{"a", "b&lt;c", "d"}));
  // Cells also come in row order: cell 6 is row 2, column 0, count 0; cell 4 is count 40, the
  // largest.
  const std::vector<Element> cells = with_class(elements, "cell");
  ASSERT_EQ(cells.size(), 9u);
  // The largest count darkest, no rows white.
  EXPECT_EQ(cells[6].attributes.at("fill"), "#ffffff");
  EXPECT_EQ(cells[4].attributes.at("fill"), "#1f77b4");
  // Colours are compared as text: for these values, one nearer #1f77b4 has smaller leading hex
  // digits than one nearer #ffffff.
  EXPECT_LT(cells[8].attributes.at("fill"), cells[0].attributes.at("fill"));
}

TEST(SvgPlot, MarkupAndBytesThatAreNotUtf8AreEscaped) {
  PlotData data = one_target({1, 2, 3});
  // Holds all four characters that markup must escape, followed by a control byte and a lone 0xE9,
  // which is not valid UTF-8.
  data.title = "a & b \"quoted\" <tag>\x01\xe9";
  data.target_names = {"x>y"};
  const std::vector<Element> elements = parsed(render_svg(data));
  const std::vector<std::string> all = texts(elements);
  // Together the two bytes at the end leave a single U+FFFD replacement character, written as its
  // three UTF-8 bytes.
  EXPECT_EQ(all[0], "a &amp; b &quot;quoted&quot; &lt;tag&gt;\xEF\xBF\xBD");
  EXPECT_EQ(all[1], "x&gt;y: network against truth, test rows");
}

}  // namespace
}  // namespace trainer
