// Strict JSON in, within bounds: what Python's json module and RFC 8259 accept, positions of
// faults as Python gives them, nesting and work that cannot run away.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>

#include "model/json_reader.h"
#include "model/model_limits.h"

namespace oscnet {
namespace {

TEST(ParseJson, ReadsNestedValuesInOrder) {
  // Whitespace of all four kinds that JSON allows, space, tab, CR and LF, surrounds the values.
  const JsonValue value = parse_json(
      " {\"a\": [1, -2.5e3, true, false, null, {\"b\": []}],\r\n\t\"c\": {}, \"d\": \"x\"} ");
  ASSERT_EQ(value.kind, JsonValue::Kind::object);
  ASSERT_EQ(value.members.size(), 3u);
  // Members keep the order they have in the text.
  EXPECT_EQ(value.members[0].first, "a");
  EXPECT_EQ(value.members[2].first, "d");
  // find returns the member's value, or nullptr for an absent key, as at the end.
  const JsonValue& a = *value.find("a");
  ASSERT_EQ(a.items.size(), 6u);
  EXPECT_EQ(a.items[0].number, 1.0);
  EXPECT_EQ(a.items[1].number, -2500.0);
  EXPECT_TRUE(a.items[2].boolean);
  EXPECT_EQ(a.items[3].kind, JsonValue::Kind::boolean);
  EXPECT_FALSE(a.items[3].boolean);
  EXPECT_EQ(a.items[4].kind, JsonValue::Kind::null);
  EXPECT_EQ(a.items[5].find("b")->kind, JsonValue::Kind::array);
  EXPECT_EQ(value.find("c")->kind, JsonValue::Kind::object);
  EXPECT_EQ(value.find("d")->text, "x");
  EXPECT_EQ(value.find("e"), nullptr);
}

TEST(ParseJson, DecodesEscapes) {
  // Expected bytes from python3: json.loads(...).encode().
  EXPECT_EQ(parse_json(R"("\"\\\/\b\f\n\r\t\u0041\u00e9\u20AC\ud83d\ude00")").text,
            "\"\\/\b\f\n\r\tA\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // Raw multibyte bytes and 0x7F pass through unchanged: only bytes below 0x20 must be escaped in
  // a JSON string.
  EXPECT_EQ(parse_json("\"caf\xC3\xA9\x7F\"").text, "caf\xC3\xA9\x7F");
}

TEST(ParseJson, NumbersKeepWhetherTheyWereWhole) {
  // An integer literal, with no fraction or exponent, counts as whole, and its sign survives even
  // at zero.
  const JsonValue whole = parse_json("-0");
  EXPECT_TRUE(whole.whole_number);
  EXPECT_TRUE(std::signbit(whole.number));
  // Whether a number is whole depends only on how it is spelled, not on its size.
  EXPECT_TRUE(parse_json("12345678901234567890").whole_number);
  // A fraction or an exponent makes a number not whole, even in 3.0 or 3e0.
  for (const char* text : {"3.0", "3e0", "1E+2", "0.5"})
    EXPECT_FALSE(parse_json(text).whole_number);
  // Below the smallest double a literal becomes 0; 5e-324 is itself the smallest subnormal and is
  // kept exact.
  EXPECT_EQ(parse_json("1e-400").number, 0.0);
  EXPECT_EQ(parse_json("5e-324").number, 5e-324);
  EXPECT_EQ(parse_json("1.7976931348623157e308").number, 1.7976931348623157e308);
}

TEST(ParseJson, RefusesWhatStrictJsonRefuses) {
  // Each of these is a case the strict parser refuses: words JSON lacks, trailing commas,
  // comments, leading zeros, bare dots and signs, control characters in strings, lone surrogates,
  // trailing text, duplicate keys (even when one is spelled with an escape) and numbers beyond the
  // range of a double.
  const char* const refused[] = {"NaN",
                                 "Infinity",
                                 "-Infinity",
                                 "[1,]",
                                 "{\"a\": 1,}",
                                 "[1 2]",
                                 "// note\n1",
                                 "/* */ 1",
                                 "01",
                                 "-01",
                                 "1.",
                                 ".5",
                                 "-",
                                 "+1",
                                 "1e",
                                 "1e+",
                                 "0x10",
                                 "'a'",
                                 "",
                                 "  ",
                                 "tru",
                                 "nul",
                                 "{1: 2}",
                                 "{\"a\" 1}",
                                 "[",
                                 "{",
                                 "{\"a\": 1, \"a\": 2}",
                                 "{\"a\": 1, \"\\u0061\": 2}",
                                 "1 2",
                                 "[] x",
                                 "\"a\tb\"",
                                 "\"a\nb\"",
                                 "\"\\x\"",
                                 "\"\\u12\"",
                                 "\"\\ud800\"",
                                 "\"\\udc00\"",
                                 "\"\\ud800\\u0041\"",
                                 "\"abc",
                                 "\"abc\\",
                                 "1e309",
                                 "-2e308",
                                 "[1e400000]"};
  for (const char* text : refused) EXPECT_THROW(parse_json(text), JsonError) << text;
}

TEST(ParseJson, SaysWhereTheFaultIs) {
  // Positions as python3's json.loads gives them.
  const std::pair<const char*, const char*> cases[] = {
      {"{\n  \"a\": [1,\n   2,]\n}", "line 3, column 6: "},
      {"{\"a\": 1,\n \"b\" 2}", "line 2, column 6: "},
      {"[1,\n  tru]", "line 2, column 3: "},
      {"[\"ok\",\n \"a\tb\"]", "line 2, column 4: "},
  };
  for (const auto& [text, where] : cases) {
    try {
      parse_json(text);
      ADD_FAILURE() << text;
    } catch (const JsonError& error) {
      // rfind from position 0 tests for a prefix: the message must begin with the position.
      EXPECT_EQ(std::string(error.what()).rfind(where, 0), 0u) << error.what();
    }
  }
}

TEST(ParseJson, BoundsTheNesting) {
  const int depth = kMaxJsonDepth;
  // kMaxJsonDepth arrays, each inside the last: the outermost holds one item.
  EXPECT_EQ(parse_json(std::string(depth, '[') + std::string(depth, ']')).items.size(), 1u);
  // Deep enough to overflow the stack if each level recursed unchecked.
  const std::string hostile(1000000, '[');
  EXPECT_THROW(parse_json(hostile), JsonError);
  std::string objects;
  // Each level is an object with a key, opened and never closed.
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  EXPECT_THROW(parse_json(objects), JsonError);
}

TEST(ParseJson, TheNestingLimitIsExact) {
  const std::string deepest =
      std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  // One level past kMaxJsonDepth is still read.
  EXPECT_NO_THROW(parse_json(deepest));
  try {
    parse_json("[" + deepest + "]");
    ADD_FAILURE() << "one level more was read";
  } catch (const JsonError& error) {
    // The next bracket is refused where it stands: with D for kMaxJsonDepth, the text opens with D
    // + 2 brackets, and the last of them is at column D + 2.
    EXPECT_EQ(error.what(),
              "line 1, column " + std::to_string(kMaxJsonDepth + 2) + ": nested too deeply");
  }
}

TEST(ParseJson, NumbersBeyondDoublesAreZeroBelowAndRefusedAbove) {
  // Told apart by the place of the first digit and the exponent, as no locale can change.
  const char* const zeros[] = {"1e-400",
                               "-1e-400",
                               "0.0001e-320",
                               "123e-330",
                               "9.9e-325",
                               "0.000000000000000000001e-310",
                               "1e-99999999999999999999"};
  for (const char* text : zeros) {
    const JsonValue value = parse_json(text);
    EXPECT_EQ(value.number, 0.0) << text;
    // The sign survives underflow: -1e-400 gives -0.
    EXPECT_EQ(std::signbit(value.number), text[0] == '-') << text;
  }
  const char* const refused[] = {"1e309",
                                 "-1e309",
                                 "1000e306",
                                 "0.1e310",
                                 "12345678e302",
                                 "1e99999999999999999999",
                                 "100000000000000000000e300"};
  for (const char* text : refused) {
    try {
      parse_json(text);
      ADD_FAILURE() << text;
    } catch (const JsonError& error) {
      // The message names a position first, so the words are searched for anywhere in it.
      EXPECT_NE(std::string(error.what()).find("is beyond the range of doubles"), std::string::npos)
          << error.what();
    }
  }
  // 4.9e-324 is nearer the smallest subnormal than zero, so it rounds to that subnormal, not to 0.
  EXPECT_EQ(parse_json("4.9e-324").number, 5e-324);
  EXPECT_EQ(parse_json("1.7976931348623157e308").number, 1.7976931348623157e308);
}

// Room for the constant part of the work; quadratic work grows 4 times.
constexpr double kMostGrowth = 2.2;

// The work `measure` counts for an input of size n and of size 2n.
void expect_linear(const std::function<void(std::size_t n, ReadWork&)>& measure, std::size_t n) {
  ReadWork once;
  ReadWork twice;
  measure(n, once);
  measure(2 * n, twice);
  // If the counter sees fewer steps than half the input's size, it misses most of the work, and a
  // ratio of its counts would prove nothing.
  ASSERT_GT(once.steps, n / 2) << "the counter sees too little of the work to tell";
  // Linear work doubles with n, while quadratic work grows 4 times; 2.2 leaves room for the
  // constant part. If n counts 100000 steps, 2n may count at most 220000.
  EXPECT_LE(static_cast<double>(twice.steps), kMostGrowth * static_cast<double>(once.steps))
      << once.steps << " steps for " << n << ", " << twice.steps << " for " << 2 * n;
}

TEST(ParseJson, WorkGrowsWithTheKeys) {
  expect_linear(
      [](std::size_t n, ReadWork& work) {
        std::string text = "{";
        for (std::size_t i = 0; i < n; ++i) {
          // Keys "key 0" to "key n-1", each with its index as value, and commas between them.
          text += (i ? ",\"key " : "\"key ") + std::to_string(i) + "\": " + std::to_string(i);
        }
        EXPECT_EQ(parse_json(text + "}", &work).members.size(), n);
      },
      20000);
}

TEST(ParseJson, WorkToFindADuplicateAmongManyKeysGrowsWithThem) {
  expect_linear(
      [](std::size_t n, ReadWork& work) {
        std::string text = "{";
        for (std::size_t i = 0; i < n; ++i) text += "\"k" + std::to_string(i) + "\": 1, ";
        // The last key repeats the first. Were each key compared with every earlier one, 2n keys
        // would cost about 4 times the work of n, beyond kMostGrowth.
        EXPECT_THROW(parse_json(text + "\"k0\": 2}", &work), JsonError);
      },
      20000);
}

TEST(ParseJson, WorkGrowsWithNestedArraysAndStrings) {
  expect_linear(
      [](std::size_t n, ReadWork& work) {
        std::string text = "[";
        // The first item is [0]; each of the rest holds an escaped string, a small number and a
        // literal, so strings, numbers and nesting all add to the count.
        for (std::size_t i = 0; i < n; ++i) text += i ? ", [\"s\\u00e9\", 1e-3, true]" : "[0]";
        EXPECT_EQ(parse_json(text + "]", &work).items.size(), n);
      },
      10000);
}

}  // namespace
}  // namespace oscnet
