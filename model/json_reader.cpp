/*
 * Parses strict JSON text into a JsonValue tree by recursive descent over one position in the
 * text. document skips space, reads one value and refuses anything after it. parse_value
 * dispatches on the first character and passes the depth down, so nesting past kMaxJsonDepth
 * fails. Objects catch duplicate keys with a hash set of member indices, whose hasher and comparer
 * read the keys from the object being built. Arrays of numbers keep them as a flat vector of
 * doubles. Every fault throws JsonError with the line and column of the current position, and work
 * counts the bytes looked at and the keys compared.
 */
#include "model/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_set>

#include "model/model_limits.h"
#include "model/text_excerpt.h"

namespace oscnet {
namespace {

// The members of an object, by index, hashed by key: each key is checked against the others
// in about constant time rather than against every one before it.
class KeyHash {
 public:
  // The set holds member indices rather than keys, so no key is copied. Hashing counts the key's
  // length plus one, so an empty key still costs a step.
  KeyHash(const JsonValue& object, ReadWork* work) : object_(&object), work_(work) {}
  std::size_t operator()(std::size_t index) const {
    const std::string& key = object_->members[index].first;
    count_work(work_, key.size() + 1);
    return std::hash<std::string>()(key);
  }

 private:
  const JsonValue* object_;
  ReadWork* work_;
};

// Compares two members by index, counting one step for each comparison the set makes.
class SameKey {
 public:
  SameKey(const JsonValue& object, ReadWork* work) : object_(&object), work_(work) {}
  bool operator()(std::size_t a, std::size_t b) const {
    count_work(work_);
    return object_->members[a].first == object_->members[b].first;
  }

 private:
  const JsonValue* object_;
  ReadWork* work_;
};

class Parser {
 public:
  Parser(std::string_view text, ReadWork* work) : text_(text), work_(work) {}

  JsonValue document() {
    skip_space();
    JsonValue value = parse_value(0);
    skip_space();
    if (position_ != text_.size()) fail("unexpected text after the JSON value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& message) const {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < position_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw JsonError("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                    message);
  }

  bool at_end() const { return position_ >= text_.size(); }
  // Past the end, peek gives '\0', which matches no expected character, so every caller's check
  // fails instead of reading beyond the text.
  char peek() const { return at_end() ? '\0' : text_[position_]; }

  void skip_space() {
    const std::size_t start = position_;
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      ++position_;
    }
    // The plus one makes a call that skips nothing still count as a step.
    count_work(work_, position_ - start + 1);
  }

  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++position_;
  }

  void expect_word(std::string_view word) {
    // substr stops at the end of the text, so a cut-off word such as "tru" compares unequal and
    // fails.
    if (text_.substr(position_, word.size()) != word) fail("not a JSON value");
    position_ += word.size();
  }

  JsonValue parse_value(int depth) {
    if (depth > kMaxJsonDepth) fail("nested too deeply");
    JsonValue value;
    switch (peek()) {
      case '{':
        value.kind = JsonValue::Kind::object;
        parse_object(value, depth);
        break;
      case '[':
        value.kind = JsonValue::Kind::array;
        parse_array(value, depth);
        break;
      case '"':
        value.kind = JsonValue::Kind::string;
        value.text = parse_string();
        break;
      case 't':
        expect_word("true");
        value.kind = JsonValue::Kind::boolean;
        value.boolean = true;
        break;
      case 'f':
        expect_word("false");
        value.kind = JsonValue::Kind::boolean;
        break;
      // kind already defaults to null, so only the word is checked.
      case 'n':
        expect_word("null");
        break;
      // Anything else, including the end of the text, goes to parse_number, which fails unless it
      // sees '-' or a digit.
      default:
        value.kind = JsonValue::Kind::number;
        parse_number(value);
    }
    return value;
  }

  void parse_object(JsonValue& object, int depth) {
    expect('{');
    skip_space();
    if (peek() == '}') {
      ++position_;
      return;
    }
    // The set is built only for non-empty objects. Its functors keep a pointer to the object and
    // not to its members, so indices stay valid as members grows.
    std::unordered_set<std::size_t, KeyHash, SameKey> keys(0, KeyHash(object, work_),
                                                           SameKey(object, work_));
    for (;;) {
      skip_space();
      if (peek() != '"') fail("expected a key in double quotes");
      const std::size_t key_position = position_;
      object.members.emplace_back(parse_string(), JsonValue());
      if (!keys.insert(object.members.size() - 1).second) {
        // Moving back to the key's opening quote makes the line and column point at the repeated
        // key.
        position_ = key_position;
        fail("the key \"" + excerpt(object.members.back().first) + "\" appears twice");
      }
      skip_space();
      expect(':');
      skip_space();
      object.members.back().second = parse_value(depth + 1);
      skip_space();
      if (peek() == '}') {
        ++position_;
        return;
      }
      expect(',');
    }
  }

  void parse_array(JsonValue& array, int depth) {
    expect('[');
    skip_space();
    if (peek() == ']') {
      ++position_;
      return;
    }
    // Numbers go straight into `numbers` until an item of another kind comes, when they move
    // to `items` as the values they were read as.
    std::vector<bool> whole;
    for (;;) {
      skip_space();
      JsonValue item = parse_value(depth + 1);
      // A number goes to numbers only while items is empty. For [1, 2, "a", 3], 1 and 2 go to
      // numbers; "a" moves them into items and is appended after them; 3 then goes to items.
      if (item.kind == JsonValue::Kind::number && array.items.empty()) {
        array.numbers.push_back(item.number);
        whole.push_back(item.whole_number);
      } else {
        if (!array.numbers.empty()) to_items(array, whole);
        array.items.push_back(std::move(item));
      }
      skip_space();
      if (peek() == ']') {
        ++position_;
        return;
      }
      expect(',');
    }
  }

  // shrink_to_fit frees the doubles once they have become items, so an array never holds both.
  static void to_items(JsonValue& array, const std::vector<bool>& whole) {
    for (std::size_t i = 0; i < array.numbers.size(); ++i) {
      JsonValue number;
      number.kind = JsonValue::Kind::number;
      number.number = array.numbers[i];
      number.whole_number = whole[i];
      array.items.push_back(std::move(number));
    }
    array.numbers.clear();
    array.numbers.shrink_to_fit();
  }

  // Reads exactly four hex digits and fails at the first character that is not one, including the
  // end of the text.
  unsigned hex4() {
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = peek();
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        fail("\\u needs four hexadecimal digits");
      }
      code = code * 16 + digit;
      ++position_;
    }
    return code;
  }

  // Encodes one code point as UTF-8; for example, 0xE9 becomes 0xC3 0xA9.
  static void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Bytes other than escapes are copied as they are, with no UTF-8 check, and each byte counts one
  // step of work.
  std::string parse_string() {
    expect('"');
    std::string out;
    for (;;) {
      if (at_end()) fail("a string is not closed");
      count_work(work_);
      const char c = text_[position_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) {
        // Stepping back makes the error point at the control character itself.
        --position_;
        fail("a control character inside a string");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash at the end of the text peeks '\0', which falls to the default case and fails.
      const char escape = peek();
      ++position_;
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t code = hex4();
          if (code >= 0xD800 && code < 0xDC00 && text_.substr(position_, 2) == "\\u") {
            position_ += 2;
            const std::uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("a lone surrogate in \\u escapes");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xD800 && code <= 0xDFFF) {
            fail("a lone surrogate in \\u escapes");
          }
          append_utf8(out, code);
          break;
        }
        default:
          --position_;
          fail("an unknown escape in a string");
      }
    }
  }

  bool digit() const { return peek() >= '0' && peek() <= '9'; }

  // Whether a number out of the range of doubles is out below it rather than above: whether its
  // first significant digit stands below the units. Worked out from the digits, since strtod
  // would follow the host's locale.
  static bool below_every_double(std::string_view token) {
    // The token has already passed parse_number's syntax checks. The exponent stops growing once
    // it reaches 100000, which keeps it far from overflowing long long while still deciding the
    // sign of place + exponent.
    const std::size_t mark = token.find_first_of("eE");
    const std::string_view digits = token.substr(0, mark);
    long long exponent = 0;
    if (mark != std::string_view::npos) {
      std::size_t i = mark + 1;
      const bool negative = token[i] == '-';
      if (token[i] == '-' || token[i] == '+') ++i;
      for (; i < token.size() && exponent < 100000; ++i)
        exponent = exponent * 10 + (token[i] - '0');
      if (negative) exponent = -exponent;
    }
    // Places of the first nonzero digit: 0 for the units, -1 for tenths, 1 for tens.
    long long place = -1;
    const std::size_t point = digits.find('.');
    const std::size_t units = point == std::string_view::npos ? digits.size() : point;
    // Examples: "1e-400" gives place 0 and is below; "0.001e-400" gives place -3, total -403,
    // below; "123e400" gives place 2, above.
    for (std::size_t i = 0; i < digits.size(); ++i) {
      if (digits[i] < '1' || digits[i] > '9') continue;
      place =
          i < units ? static_cast<long long>(units - i) - 1 : -static_cast<long long>(i - units);
      break;
    }
    return place + exponent < 0;
  }

  // The grammar is an optional '-', then a lone 0 or digits, then an optional fraction and
  // exponent. A digit after a leading 0 is left unread, so the caller's next check fails on it.
  // whole_number stays true only when there is neither a fraction nor an exponent, so "2.0" and
  // "1e2" are not whole.
  void parse_number(JsonValue& value) {
    const std::size_t start = position_;
    if (peek() == '-') ++position_;
    if (peek() == '0') {
      ++position_;
    } else if (digit()) {
      while (digit()) ++position_;
    } else {
      fail("not a JSON value");
    }
    value.whole_number = true;
    if (peek() == '.') {
      ++position_;
      if (!digit()) fail("a digit must follow the decimal point");
      while (digit()) ++position_;
      value.whole_number = false;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++position_;
      if (peek() == '+' || peek() == '-') ++position_;
      if (!digit()) fail("a digit must follow the exponent mark");
      while (digit()) ++position_;
      value.whole_number = false;
    }
    const std::string_view token = text_.substr(start, position_ - start);
    count_work(work_, token.size());
    // from_chars reads the already checked token without depending on the locale.
    const auto [end, error] =
        std::from_chars(token.data(), token.data() + token.size(), value.number);
    if (error == std::errc::result_out_of_range) {
      // Below the smallest double reads as zero, as in every JSON reader; above is refused.
      if (!below_every_double(token)) {
        position_ = start;
        fail("the number " + std::string(token.substr(0, 40)) + " is beyond the range of doubles");
      }
      // An underflow keeps the sign, so "-1e-400" reads as -0.0.
      value.number = token.front() == '-' ? -0.0 : 0.0;
    } else if (error != std::errc() || end != token.data() + token.size()) {
      position_ = start;
      fail("not a number");
    }
  }

  std::string_view text_;
  ReadWork* work_;
  std::size_t position_ = 0;
};

}  // namespace

// A linear search that returns the first match. Objects from parse_json never hold the same key
// twice.
const JsonValue* JsonValue::find(std::string_view key) const {
  for (const auto& member : members) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

JsonValue* JsonValue::find(std::string_view key) {
  // The non-const overload reuses the const search and casts away const on its result.
  return const_cast<JsonValue*>(static_cast<const JsonValue*>(this)->find(key));
}

JsonValue parse_json(std::string_view text, ReadWork* work) {
  return Parser(text, work).document();
}

}  // namespace oscnet
