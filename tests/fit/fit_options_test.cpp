// The options text of oscnet_fit: every name, the defaults, and what is refused with which words.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fit/fit_options.h"
#include "fit/validation_rows.h"

namespace oscnet {
namespace {

// Parses `text` against default-constructed defaults. A refusal is recorded as a test failure that
// shows the text and message, but the options are still returned, so the caller's checks run
// anyway.
FitOptions parsed(const std::string& text) {
  FitOptions options;
  std::string message;
  EXPECT_TRUE(parse_fit_options(text, FitOptions{}, options, message)) << text << ": " << message;
  return options;
}

// Presets epochs to -7 so the check after a refused parse shows that the output options were left
// untouched. Returns the message so the caller can search it for the expected words.
std::string refusal(const std::string& text) {
  FitOptions options;
  options.epochs = -7;  // untouched on refusal
  std::string message;
  EXPECT_FALSE(parse_fit_options(text, FitOptions{}, options, message)) << text;
  EXPECT_EQ(options.epochs, -7) << text;
  return message;
}

TEST(FitOptions, EmptyTextGivesTheDefaults) {
  FitOptions defaults;
  // Only the seed differs from a fresh FitOptions, so the seed check shows that empty or
  // whitespace-only text takes values from the defaults argument.
  defaults.seed = 17;
  FitOptions options;
  std::string message;
  ASSERT_TRUE(parse_fit_options("  \t\n ", defaults, options, message));
  EXPECT_EQ(options.epochs, 4000);
  EXPECT_EQ(options.learning_rate, 0.001);
  EXPECT_EQ(options.optimizer, 0);
  EXPECT_TRUE(options.shuffle);
  EXPECT_EQ(options.seed, 17u);
  EXPECT_EQ(options.validation_fraction, 0.2);
  EXPECT_EQ(options.validation_split, ValidationSplit::random);
  EXPECT_EQ(options.patience, 500);
  EXPECT_EQ(options.scale, ColumnScale::minmax);
  EXPECT_EQ(options.iterations, 1);
}

TEST(FitOptions, EveryNameTakesItsValue) {
  // One text sets every name, separated by spaces, a tab and a newline. The seed 4294967295 is the
  // largest unsigned 32-bit value and is accepted, while one more is refused below.
  const FitOptions o = parsed(
      "epochs=12 learning_rate=2.5e-3 optimizer=adam shuffle=false seed=4294967295 "
      "validation_fraction=0.25 validation_split=tail\tpatience=0\nscale=standard iterations=3");
  EXPECT_EQ(o.epochs, 12);
  EXPECT_EQ(o.learning_rate, 0.0025);
  // adam maps to 2 and momentum to 3, their places in the list gd, adagrad, adam, momentum that
  // the refusal quotes.
  EXPECT_EQ(o.optimizer, 2);
  EXPECT_FALSE(o.shuffle);
  EXPECT_EQ(o.seed, 4294967295u);
  EXPECT_EQ(o.validation_fraction, 0.25);
  EXPECT_EQ(o.validation_split, ValidationSplit::tail);
  EXPECT_EQ(o.patience, 0);
  EXPECT_EQ(o.scale, ColumnScale::standard);
  EXPECT_EQ(o.iterations, 3);
  // shuffle takes 1 and 0 as well as true and false.
  EXPECT_TRUE(parsed("shuffle=1").shuffle);
  EXPECT_FALSE(parsed("shuffle=0").shuffle);
  EXPECT_EQ(parsed("scale=none").scale, ColumnScale::none);
  EXPECT_EQ(parsed("optimizer=momentum").optimizer, 3);
  // Zero epochs is accepted, while zero iterations is refused.
  EXPECT_EQ(parsed("epochs=0").epochs, 0);
}

TEST(FitOptions, RefusalsNameTheOption) {
  // An unknown name refuses the whole text even after a valid pair.
  EXPECT_NE(refusal("epochs=10 speed=3").find("unknown option 'speed'"), std::string::npos);
  EXPECT_NE(refusal("epochs").find("option 'epochs' is not name=value"), std::string::npos);
  EXPECT_NE(refusal("epochs=-1").find("epochs must be a whole number"), std::string::npos);
  EXPECT_NE(refusal("epochs=1.5").find("not '1.5'"), std::string::npos);
  // A count beyond int's range is refused, and the message still names the option.
  EXPECT_NE(refusal("epochs=99999999999").find("epochs"), std::string::npos);
  EXPECT_NE(refusal("learning_rate=inf").find("learning_rate must be a finite number"),
            std::string::npos);
  // A comma as the decimal mark is not read as a number.
  EXPECT_NE(refusal("learning_rate=0,1").find("learning_rate"), std::string::npos);
  EXPECT_NE(refusal("optimizer=sgd").find("the rules are gd, adagrad, adam, momentum"),
            std::string::npos);
  EXPECT_NE(refusal("shuffle=yes").find("shuffle must be true, false, 1 or 0"), std::string::npos);
  EXPECT_NE(refusal("seed=-1").find("seed"), std::string::npos);
  EXPECT_NE(refusal("seed=4294967296").find("seed"), std::string::npos);
  // The fraction must lie in [0, 1): 1 is refused, while 0 is accepted further down.
  EXPECT_NE(refusal("validation_fraction=1").find("at least 0 and below 1"), std::string::npos);
  EXPECT_NE(refusal("validation_split=head").find("random or tail"), std::string::npos);
  EXPECT_NE(refusal("scale=log").find("minmax, standard or none"), std::string::npos);
  EXPECT_NE(refusal("iterations=0").find("iterations"), std::string::npos);
  // A repeated name is refused instead of the last value winning.
  EXPECT_NE(refusal("epochs=3 epochs=4").find("epochs is given twice"), std::string::npos);
  EXPECT_NE(refusal("=3").find("unknown option ''"), std::string::npos);
  // A long faulty value is quoted in part, so that the message stays a line.
  EXPECT_LT(refusal("scale=" + std::string(5000, 'x')).size(), 200u);
}

TEST(ValidationRows, TheTailInOrderOrRowsDrawnWithTheSeed) {
  RowRoles tail, random, again, other;
  std::string message;
  // Ten rows at 0.3 hold out three. The tail split takes the last three in order.
  ASSERT_TRUE(choose_validation_rows(10, 0.3, ValidationSplit::tail, 1, tail, message));
  EXPECT_EQ(tail.training, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(tail.validation, (std::vector<std::size_t>{7, 8, 9}));
  ASSERT_TRUE(choose_validation_rows(10, 0.3, ValidationSplit::random, 1, random, message));
  ASSERT_TRUE(choose_validation_rows(10, 0.3, ValidationSplit::random, 1, again, message));
  // The same seed must draw the same rows, and seed 2 a different set.
  ASSERT_TRUE(choose_validation_rows(10, 0.3, ValidationSplit::random, 2, other, message));
  EXPECT_EQ(random.validation, again.validation);
  EXPECT_NE(random.validation, other.validation);
  EXPECT_EQ(random.validation.size(), 3u);
  // Both parts in the given order, together every row once.
  std::vector<std::size_t> all = random.training;
  all.insert(all.end(), random.validation.begin(), random.validation.end());
  EXPECT_TRUE(std::is_sorted(random.training.begin(), random.training.end()));
  EXPECT_TRUE(std::is_sorted(random.validation.begin(), random.validation.end()));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  RowRoles none;
  // A fraction of 0 keeps every row for training and leaves validation empty.
  ASSERT_TRUE(choose_validation_rows(4, 0.0, ValidationSplit::random, 1, none, message));
  EXPECT_EQ(none.training.size(), 4u);
  EXPECT_TRUE(none.validation.empty());
}

TEST(ValidationRows, TooFewRowsAreRefusedWithAReason) {
  RowRoles roles;
  std::string message;
  // Two rows at 0.2 give 0.4 of a row to hold out, and the refusal quotes the fraction.
  EXPECT_FALSE(choose_validation_rows(2, 0.2, ValidationSplit::tail, 1, roles, message));
  EXPECT_NE(message.find("too few to hold out a fraction of 0.2"), std::string::npos) << message;
  // Holding out from a single row leaves nothing to train on, which gets its own message.
  EXPECT_FALSE(choose_validation_rows(1, 0.9, ValidationSplit::tail, 1, roles, message));
  EXPECT_NE(message.find("no row is left to train on"), std::string::npos) << message;
}

}  // namespace
}  // namespace oscnet
