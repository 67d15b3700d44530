/*
 * Turns JSON text into a tree of JsonNode values by recursive descent, and looks members up in
 * that tree. parse_json_node puts a Reader over the text, whose document method reads one value;
 * read_value picks the reading method from the first character, and read_sequence calls read_value
 * again for what stands between brackets. These methods share one position, at_, which moves only
 * forward. A failure comes back as an empty optional and ends the whole reading, so no method puts
 * the position back.
 */
#include "driver/json_reading.h"

#include <cstdint>

#include "base/utf8.h"

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<JsonNode> document() {
    std::optional<JsonNode> value = read_value(0);
    skip_blanks();
    // Blanks may follow the value, but anything else left over refuses the text, so "1 2" gives
    // nothing.
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  bool ended() const { return at_ >= text_.size(); }
  // The end of the text reads as a zero character, which matches no case of read_value and no
  // wanted character, so callers need no separate test for it.
  char peek() const { return ended() ? '\0' : text_[at_]; }

  void skip_blanks() {
    while (!ended() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }

  bool take(char wanted) {
    skip_blanks();
    if (peek() != wanted) return false;
    ++at_;
    return true;
  }

  bool take_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<JsonNode> read_value(int depth) {
    // The outermost value has depth 0: a value inside 64 brackets is still read, one inside 65 is
    // refused. This bounds the recursion and the stack it takes.
    if (depth > most_json_depth) return std::nullopt;
    skip_blanks();
    JsonNode node;
    switch (peek()) {
      case '{': return read_sequence(JsonNode::Kind::object, '}', depth);
      case '[': return read_sequence(JsonNode::Kind::array, ']', depth);
      case '"': {
        std::optional<std::string> text = read_string();
        if (!text) return std::nullopt;
        node.kind = JsonNode::Kind::string;
        node.text = std::move(*text);
        return node;
      }
      case 't':
      case 'f':
        node.kind = JsonNode::Kind::boolean;
        // Settled before take_word moves the position; the first letter alone decides which word
        // must follow in full.
        node.truth = peek() == 't';
        if (!take_word(node.truth ? "true" : "false")) return std::nullopt;
        return node;
      case 'n':
        if (!take_word("null")) return std::nullopt;
        return node;
      default: return read_number();
    }
  }

  // The members of an object or the elements of an array, up to the closing bracket.
  std::optional<JsonNode> read_sequence(JsonNode::Kind kind, char closing, int depth) {
    // read_value has seen the opening bracket but not stepped over it. An empty pair returns at
    // once, while a comma demands another member: [1,] fails because read_value then meets the
    // closing bracket.
    ++at_;
    JsonNode node;
    node.kind = kind;
    if (take(closing)) return node;
    do {
      if (kind == JsonNode::Kind::object) {
        skip_blanks();
        std::optional<std::string> name = read_string();
        if (!name || !take(':')) return std::nullopt;
        // Name and value are pushed in step, so names[i] belongs to elements[i]; member relies on
        // that.
        node.names.push_back(std::move(*name));
      }
      std::optional<JsonNode> value = read_value(depth + 1);
      if (!value) return std::nullopt;
      node.elements.push_back(std::move(*value));
    } while (take(','));
    if (!take(closing)) return std::nullopt;
    return node;
  }

  bool digits() {
    const std::size_t first = at_;
    while (peek() >= '0' && peek() <= '9') ++at_;
    return at_ > first;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  std::optional<JsonNode> read_number() {
    const std::size_t first = at_;
    if (peek() == '-') ++at_;
    // A leading zero ends the whole part. Of 01 just the 0 is taken, and the 1 left over makes the
    // caller refuse the text.
    if (peek() == '0') {
      ++at_;
    } else if (!digits()) {
      return std::nullopt;
    }
    if (peek() == '.' && (++at_, !digits())) return std::nullopt;
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digits()) return std::nullopt;
    }
    JsonNode node;
    node.kind = JsonNode::Kind::number;
    node.text = std::string(text_.substr(first, at_ - first));
    return node;
  }

  std::optional<unsigned> hex_quad() {
    // The position does not pass the end of the text, so this subtraction cannot wrap round.
    if (text_.size() - at_ < 4) return std::nullopt;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value << 4 | static_cast<unsigned>(digit);
    }
    return value;
  }

  // After a backslash and a u: one character, two escapes for one beyond the first plane.
  bool read_unicode_escape(std::string& out) {
    std::optional<unsigned> unit = hex_quad();
    if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return false;
    char32_t code_point = *unit;
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      if (!take_word("\\u")) return false;
      const std::optional<unsigned> low = hex_quad();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      // Each half of the pair gives ten bits. D83D and DE00 give 0x3D << 10 | 0x200, that is
      // 0xF600, and with 0x10000 added U+1F600. A low half alone, or a high half without its low
      // one, is refused above.
      code_point = 0x10000 + ((*unit - 0xD800) << 10 | (*low - 0xDC00));
    }
    char utf8[longest_utf8];
    out.append(utf8, put_utf8_code_point(code_point, utf8));
    return true;
  }

  std::optional<std::string> read_string() {
    if (peek() != '"') return std::nullopt;
    ++at_;
    std::string out;
    for (;;) {
      if (ended()) return std::nullopt;
      const char c = text_[at_++];
      if (c == '"') return out;
      // The cast keeps bytes from 0x80 up, the parts of longer UTF-8 characters, from comparing as
      // negative and being refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (ended()) return std::nullopt;
      const char escape = text_[at_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/': out += escape; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u':
          if (!read_unicode_escape(out)) return std::nullopt;
          break;
        default: return std::nullopt;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

const JsonNode* JsonNode::member(std::string_view name) const {
  // The search runs on after a match, so a later member of the same name wins. The pointer leads
  // into elements and holds only while this node lives and its elements stay unchanged.
  const JsonNode* found = nullptr;
  for (std::size_t i = 0; kind == Kind::object && i < names.size(); ++i)
    if (names[i] == name) found = &elements[i];
  return found;
}

std::optional<std::string_view> JsonNode::string_member(std::string_view name) const {
  const JsonNode* value = member(name);
  if (value == nullptr || value->kind != Kind::string) return std::nullopt;
  // A view of the node's own text, not a copy: the tree must outlive it.
  return value->text;
}

std::optional<bool> JsonNode::boolean_member(std::string_view name) const {
  const JsonNode* value = member(name);
  if (value == nullptr || value->kind != Kind::boolean) return std::nullopt;
  return value->truth;
}

std::optional<JsonNode> parse_json_node(std::string_view text) { return Reader(text).document(); }
