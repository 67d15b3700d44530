/*
 * Reads JSON by recursive descent over one view of the text, with a single offset that the methods
 * of Reader move forward. value_at picks a method by the next character, and object and array call
 * back into it one level deeper. A method returns false once a fault is recorded, and its callers
 * pass that up without reading on. read then hands out either the finished value or the fault with
 * its offset, and the lookups of JsonValue work on the tree that results.
 */
#include "tests/support/json_value.h"

#include <cstdlib>
#include <stdexcept>

#include "base/utf8.h"
#include "tests/support/transcode.h"

namespace {

// The outermost value has depth 0, so 64 arrays within one another are read when the innermost is
// empty, while a number inside the 64th has depth 64 and is refused. The bound also limits the
// recursion.
constexpr int deepest_nesting = 64;  // arrays and objects within one another

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Text that is not UTF-8 gets its fault at offset 0, before reading starts. The value is still
  // read after that, but the recorded fault keeps it out of the result.
  JsonReading read() {
    JsonReading reading;
    JsonValue value;
    // glibc's iconv refuses what is not well-formed UTF-8: overlong forms, surrogates, cut
    // characters, bytes that begin none.
    if (!transcode("UTF-8", "UTF-8", text_)) fail("not UTF-8");
    skip_white_space();
    if (value_at(value, 0)) {
      skip_white_space();
      if (at_ < text_.size()) fail("text after the value");
    }
    if (fault_.empty()) {
      reading.value = std::move(value);
    } else {
      reading.fault = fault_;
      reading.fault_offset = fault_at_;
    }
    return reading;
  }

 private:
  // Keeps the first fault, since later ones may follow from it. It returns false so that a caller
  // can record a fault and leave in one statement.
  bool fail(const char* what) {
    if (fault_.empty()) {
      fault_ = what;
      fault_at_ = at_;
    }
    return false;
  }

  bool at_end() const { return at_ >= text_.size(); }
  // The zero at the end matches no expected character, so callers need no end test of their own.
  // string has to ask at_end, because there the end and a control character are different faults.
  char peek() const { return at_end() ? '\0' : text_[at_]; }

  void skip_white_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }

  // What follows the word is not looked at here: in "truex" the word is taken and the x is refused
  // by whoever reads on.
  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return fail("an unknown word");
    at_ += word.size();
    return true;
  }

  bool value_at(JsonValue& value, int depth) {
    if (depth >= deepest_nesting) return fail("nested too deep");
    switch (peek()) {
      case '{': return object(value, depth);
      case '[': return array(value, depth);
      case '"': value.kind = JsonValue::Kind::string; return string(value.text);
      case 't': value.kind = JsonValue::Kind::boolean; value.boolean = true; return literal("true");
      case 'f': value.kind = JsonValue::Kind::boolean; return literal("false");
      case 'n': value.kind = JsonValue::Kind::null; return literal("null");
      default: return number(value);
    }
  }

  // Entered with at_ on the opening brace. After a comma the loop demands a quote again, which is
  // how a trailing comma is refused.
  bool object(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::object;
    ++at_;
    skip_white_space();
    if (peek() == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      skip_white_space();
      if (peek() != '"') return fail("a member name must be a string");
      std::string name;
      if (!string(name)) return false;
      for (const std::string& known : value.member_names)
        if (known == name) return fail("a member name given twice");
      skip_white_space();
      if (peek() != ':') return fail("a colon must follow a member name");
      ++at_;
      skip_white_space();
      JsonValue member;
      if (!value_at(member, depth + 1)) return false;
      // Name and value are added together, so both vectors share their indexes; the lookup by name
      // relies on this.
      value.member_names.push_back(std::move(name));
      value.elements.push_back(std::move(member));
      skip_white_space();
      if (peek() == '}') {
        ++at_;
        return true;
      }
      if (peek() != ',') return fail("a comma or a closing brace must follow a member");
      ++at_;
    }
  }

  // An empty array is settled before the loop. After a comma a value must come, so in "[1,]" the
  // closing bracket reaches number and is refused as no value.
  bool array(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::array;
    ++at_;
    skip_white_space();
    if (peek() == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      skip_white_space();
      JsonValue element;
      if (!value_at(element, depth + 1)) return false;
      value.elements.push_back(std::move(element));
      skip_white_space();
      if (peek() == ']') {
        ++at_;
        return true;
      }
      if (peek() != ',') return fail("a comma or a closing bracket must follow an element");
      ++at_;
    }
  }

  bool digits() {
    const std::size_t start = at_;
    while (!at_end() && peek() >= '0' && peek() <= '9') ++at_;
    return at_ > start;
  }

  bool number(JsonValue& value) {
    const std::size_t start = at_;
    if (peek() == '-') ++at_;
    // A leading zero ends the whole part. Of "01" the 0 is read as the number, and the 1 is then
    // refused by the caller as text that does not belong there.
    if (peek() == '0') {
      ++at_;
    } else if (!digits()) {
      return fail("not a value");
    }
    if (peek() == '.') {
      ++at_;
      if (!digits()) return fail("a fraction without digits");
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digits()) return fail("an exponent without digits");
    }
    value.kind = JsonValue::Kind::number;
    // The copy gives strtod the terminating zero that a view lacks, and keeps the digits that a
    // double may round away.
    value.text = std::string(text_.substr(start, at_ - start));
    value.number = std::strtod(value.text.c_str(), nullptr);
    return true;
  }

  void put_utf8(std::string& out, unsigned code_point) {
    char utf8[longest_utf8];
    out.append(utf8, put_utf8_code_point(static_cast<char32_t>(code_point), utf8));
  }

  // Four digits shift in from the left: 00E9 goes through 0, 0 and Eh to E9h. On a bad digit at_
  // stays on it, so the fault points there.
  bool hex_quad(unsigned& value) {
    value = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      const char c = peek();
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return fail("\\u needs four hex digits");
      value = value << 4 | static_cast<unsigned>(digit);
    }
    return true;
  }

  bool escape(std::string& out) {
    ++at_;  // the backslash
    const char c = peek();
    ++at_;
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      // Steps back onto the unknown character for the fault offset. At the end of the text this
      // also keeps at_ from passing the size.
      default: --at_; return fail("an unknown escape");
    }
    unsigned code_point;
    if (!hex_quad(code_point)) return false;
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) return fail("a low surrogate alone");
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
      if (text_.substr(at_, 2) != "\\u") return fail("a high surrogate alone");
      at_ += 2;
      unsigned low;
      if (!hex_quad(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("a high surrogate alone");
      // Each half carries ten bits: D83Dh and DE00h give 10000h + (3Dh << 10) + 200h = 1F600h.
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
    }
    put_utf8(out, code_point);
    return true;
  }

  bool string(std::string& out) {
    ++at_;  // the opening quote
    for (;;) {
      if (at_end()) return fail("a string without its end");
      // Unsigned, because where char is signed the UTF-8 bytes from 80h would be negative and be
      // taken for control characters below.
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return fail("a control character in a string");
      if (c == '\\') {
        if (!escape(out)) return false;
      } else {
        out += static_cast<char>(c);
        ++at_;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string fault_;
  std::size_t fault_at_ = 0;
};

}  // namespace

// Values that are not objects have no member names, so they throw here too.
const JsonValue& JsonValue::operator[](std::string_view name) const {
  for (std::size_t i = 0; i < member_names.size(); ++i)
    if (member_names[i] == name) return elements[i];
  throw std::out_of_range("no member " + std::string(name));
}

bool JsonValue::has(std::string_view name) const {
  for (const std::string& known : member_names)
    if (known == name) return true;
  return false;
}

JsonReading read_json(std::string_view text) { return Reader(text).read(); }
