#include "convert/code_detection.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "convert/code_tables.h"
#include "convert/record_text_paths.h"

namespace {

// Costs are -log2 of probabilities, in 64ths of a bit; a record's cost under a code is the
// sum over the events that code's reading of it makes.
using Cost = std::int32_t;
constexpr Cost cost_unit = 64;

// -log2(p) for 0 < p <= 1 at compile time: the whole bits by halving, the fraction bit by bit
// by squaring.
constexpr Cost cost_of(double p) {
  double x = 1 / p;
  int whole = 0;
  for (; x >= 2; x /= 2) ++whole;
  double fraction = 0;
  for (double bit = 0.5; bit > 1.0 / 8192; bit /= 2) {
    x *= x;
    if (x >= 2) {
      x /= 2;
      fraction += bit;
    }
  }
  return static_cast<Cost>((whole + fraction) * cost_unit + 0.5);
}

static_assert(cost_of(1) == 0 && cost_of(0.5) == cost_unit && cost_of(1.0 / 256) == 8 * cost_unit);
static_assert(cost_of(0.75) == 27);  // 0.415 bits

// How host records hold single-byte text, by JIS8 value: blanks between fields and at the ends
// of records, capitals, digits, half-width katakana and punctuation; small letters seldom.
// Control and unassigned bytes are no text: where they stand, a binary field does.
constexpr double text_share(int v) {
  if (v == 0x20) return 0.30;
  if (v >= '0' && v <= '9') return 0.14 / 10;
  if (v >= 'A' && v <= 'Z') return 0.25 / 26;
  if (v >= 0xA1 && v <= 0xDF) return 0.15 / 63;
  if ((v >= 0x21 && v <= 0x2F) || (v >= 0x3A && v <= 0x40) || (v >= 0x5B && v <= 0x5F)) return 0.13 / 27;
  if (v >= 0x60 && v <= 0x7E) return 0.03 / 31;  // small letters, ` { | } ~
  return 0;
}

// Text records may hold binary fields (packed decimal amounts, counters) between their text
// fields: any byte or pair may be one, at chance.
constexpr double binary_field_share = 0.05;
constexpr double chance_byte = 1.0 / 256;
constexpr double chance_pair = 1.0 / 65536;

// A double-byte run begins at a single-byte character with this probability and ends after a
// double-byte character with that one; a shift out just after a shift in, which no host writes, is all but impossible.
constexpr double run_start = 1.0 / 16;
constexpr double run_end = 1.0 / 8;
constexpr double empty_run = 1.0 / 4096;

// What a host does not write: a shift in within a double-byte run, the other code's shift bytes
// after an escape, half a character before a shift out or at the end of a record.
constexpr Cost stray = 16 * cost_unit;
// A record that ends in double-byte text without its shift out.
constexpr Cost open_at_end = 8 * cost_unit;
// BINARY: every byte at chance.
constexpr Cost binary_byte = 8 * cost_unit;

// -log2 of each JIS X 0208 character's share of Japanese text, in eighths of a bit, by row and
// cell less 21h; 255 where the row and cell name no character.
constexpr std::uint8_t kanji_eighths[94][94] = {
#include "convert/kanji_frequency.inc"
};
constexpr std::uint8_t no_character = 255;
// A code that names no character (an extension kanji of the host, or bytes that are no text).
constexpr double unnamed_share = 1.0 / (1 << 24);

struct Model {
  // A byte outside double-byte text, the same in every code: single-byte text or a binary field.
  Cost single_byte[256];
  // A byte that a code reads as more than text (a shift byte, an INTERNAL lead byte) taken for a
  // byte of a binary field instead, which text never holds it as.
  Cost unread;
  Cost run_start;      // a shift in, or an INTERNAL lead byte
  Cost run_end;        // a shift out after a double-byte character
  Cost empty_run_end;  // a shift out just after the shift in
  Cost run_goes_on;    // a double-byte character that no shift out follows
  std::uint16_t pair[128][128];  // a double-byte character by the halves the halves tables give
};

constexpr Model make_model() {
  Model model{};
  for (int b = 0; b < 256; ++b)
    model.single_byte[b] = cost_of((1 - run_start) * ((1 - binary_field_share) * text_share(ebcdic_to_jis8[b]) +
                                                      binary_field_share * chance_byte));
  model.unread = cost_of((1 - run_start) * binary_field_share * chance_byte);
  model.run_start = cost_of(run_start);
  model.run_end = cost_of(run_end);
  model.empty_run_end = cost_of(empty_run);
  model.run_goes_on = cost_of(1 - run_end);
  // The cost of a pair by the eighths of a bit of its character, a binary field's pair besides;
  // the last, 255, is the cost of a pair that names no character.
  std::uint16_t by_eighths[256] = {};
  double share = 1;
  for (int eighths = 0; eighths < 256; ++eighths, share *= 0.91700404320467123) {  // 2^(-1/8)
    const double character = eighths == no_character ? unnamed_share : share;
    by_eighths[eighths] =
        static_cast<std::uint16_t>(cost_of((1 - binary_field_share) * character + binary_field_share * chance_pair));
  }
  for (auto& row : model.pair)
    for (auto& cost : row) cost = by_eighths[no_character];
  for (int row = 0; row < 94; ++row)
    for (int cell = 0; cell < 94; ++cell) model.pair[row + 0x21][cell + 0x21] = by_eighths[kanji_eighths[row][cell]];
  model.pair[blank_half][blank_half] = model.pair[0x21][0x21];  // 40h 40h of JEF and KEIS
  return model;
}

constexpr Model model = make_model();
// The control bytes that are JEF's shifts and the escapes cost the same in every code, whether
// read as text or as a binary field: where only such bytes tell two codes apart, they score alike.
static_assert(model.single_byte[jef_kanji_on] == model.unread && model.single_byte[keis_escape] == model.unread);

// What each code reads in a record besides single-byte text: which codes may make other lines
// of it than the byte-for-byte JIS8 text all of them make of any other record.
constexpr std::uint8_t code_bit(KanjiCode code) { return static_cast<std::uint8_t>(1u << (static_cast<int>(code) - 1)); }

constexpr ByteTable make_reading_bits() {
  ByteTable bits{};
  bits.of[jef_kanji_on] = bits.of[jef_kanji_off] = code_bit(KanjiCode::JEF);
  bits.of[keis_escape] = code_bit(KanjiCode::KEIS);
  bits.of[ejse_escape] = code_bit(KanjiCode::EJSE);
  for (int b = 0; b < 256; ++b)
    if (internal_lead_rows.of[b] != 0) bits.of[b] |= code_bit(KanjiCode::INTERNAL);
  return bits;
}

constexpr ByteTable reading_bits = make_reading_bits();

// The bits of every pair of bytes: a word of eight record bytes takes four lookups.
struct PairReadings {
  std::uint8_t of[65536];
};

constexpr PairReadings make_pair_readings() {
  PairReadings pairs{};
  for (int i = 0; i < 65536; ++i) pairs.of[i] = reading_bits.of[i >> 8] | reading_bits.of[i & 0xFF];
  return pairs;
}

constexpr PairReadings pair_readings = make_pair_readings();

std::uint8_t readings_of(const std::uint8_t* record, std::size_t length) {
  std::uint8_t bits = 0;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, record + i, 8);
    bits |= pair_readings.of[word & 0xFFFF] | pair_readings.of[(word >> 16) & 0xFFFF] |
            pair_readings.of[(word >> 32) & 0xFFFF] | pair_readings.of[word >> 48];
  }
  for (; i < length; ++i) bits |= reading_bits.of[record[i]];
  return bits;
}

constexpr KanjiCode text_codes[] = {KanjiCode::JEF, KanjiCode::KEIS, KanjiCode::EJSE, KanjiCode::INTERNAL};

// A shift of a shift code at a place in a record: its bytes (0 when there is none) and its way.
struct Shift {
  std::size_t length;
  bool to_kanji;
  Cost extra;  // the other code's shift bytes after an escape
};

Shift shift_at(KanjiCode code, const std::uint8_t* record, std::size_t at, std::size_t length) {
  const std::uint8_t b = record[at];
  if (code == KanjiCode::JEF) return {b == jef_kanji_on || b == jef_kanji_off ? 1u : 0u, b == jef_kanji_on, 0};
  const std::uint8_t escape = code == KanjiCode::KEIS ? keis_escape : ejse_escape;
  if (b != escape || at + 1 == length) return {0, false, 0};
  const std::uint8_t next = record[at + 1];
  const bool to_kanji = is_escaped_shift_to_kanji(next);
  if (!to_kanji && !is_escaped_shift_to_text(next)) return {0, false, 0};
  const bool own = next == (code == KanjiCode::KEIS ? 0x42 : 0x70) || next == (code == KanjiCode::KEIS ? 0x41 : 0x71);
  return {2, to_kanji, own ? 0 : stray};
}

constexpr Cost impossible = INT32_MAX / 4;

// The cost of the likeliest reading of a record under a shift code. A shift may also be bytes of
// a binary field that happen to be the code's shift bytes (a packed amount of 28h, say): both
// readings are followed, the one in single-byte text and the one in a double-byte run, and they
// meet again where the run ends.
Cost shifted_cost(KanjiCode code, const std::uint8_t* record, std::size_t length) {
  const ByteTable& halves = code == KanjiCode::EJSE ? jis8_halves : high_halves;
  Cost text = 0;
  Cost run = impossible;
  int pending = -1;  // the first half of a double-byte character in the run
  bool empty = false;
  for (std::size_t i = 0; i < length;) {
    const Shift shift = shift_at(code, record, i, length);
    if (shift.length == 0) {
      const std::uint8_t b = record[i++];
      text += model.single_byte[b];
      if (run == impossible) continue;
      if (pending < 0) {
        pending = b;
      } else {
        run += model.pair[halves.of[pending]][halves.of[b]] + model.run_goes_on;
        pending = -1;
        empty = false;
      }
      continue;
    }
    Cost as_text = 0;
    for (std::size_t k = 0; k < shift.length; ++k) as_text += model.single_byte[record[i + k]];
    i += shift.length;
    if (shift.to_kanji) {
      const Cost fresh = text + model.run_start + shift.extra;
      if (run == impossible || fresh < run + stray) {
        run = fresh;
        pending = -1;
        empty = true;
      } else {
        run += stray;
      }
    } else if (run != impossible) {
      const Cost end = run + shift.extra + (empty ? model.empty_run_end : model.run_end) + (pending >= 0 ? stray : 0);
      text = std::min(text + as_text, end);
      run = impossible;
      continue;
    }
    text += as_text;
  }
  if (run == impossible) return text;
  return std::min(text, run + open_at_end + (pending >= 0 ? stray : 0));
}

// The same under INTERNAL, whose double-byte runs have no shifts: a lead byte and the byte after
// it are a double-byte character, or the lead byte is a byte of a binary field. The likeliest
// reading that ends in single-byte text and the one that ends in a run, after each byte.
Cost internal_cost(const std::uint8_t* record, std::size_t length) {
  Cost text_before = 0, run_before = impossible;  // before the last byte
  Cost text = 0, run = impossible;                 // after it
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = record[i];
    const Cost single = internal_lead_rows.of[b] != 0 ? model.unread : model.single_byte[b];
    const Cost text_next = std::min(text, run + model.run_end) + single;
    Cost run_next = impossible;
    if (const std::uint8_t row = i > 0 ? internal_lead_rows.of[record[i - 1]] : 0; row != 0)
      run_next = std::min(text_before + model.run_start, run_before + model.run_goes_on) + model.pair[row][jis8_halves.of[b]];
    text_before = text;
    run_before = run;
    text = text_next;
    run = run_next;
  }
  return std::min(text, run);
}

// The cost of one record under every code, by KanjiCode value. A code that reads nothing but
// single-byte text in it costs what the byte-for-byte text costs.
void add_costs(const std::uint8_t* record, std::size_t length, std::uint8_t readings, std::int64_t (&costs)[5]) {
  Cost text = 0;
  for (std::size_t i = 0; i < length; ++i) text += model.single_byte[record[i]];
  costs[0] += static_cast<std::int64_t>(length) * binary_byte;
  for (KanjiCode code : text_codes) {
    Cost cost = text;
    if ((readings & code_bit(code)) != 0)
      cost = code == KanjiCode::INTERNAL ? internal_cost(record, length) : shifted_cost(code, record, length);
    costs[static_cast<int>(code)] += cost;
  }
}

// The records the scores are taken from, at most about this many bytes of them, spread evenly
// over the data set; of each kind of record (by the codes that read more than single-byte text
// in it) at least a few, so that a kind that only some records show is weighed too.
constexpr std::size_t scored_bytes = 32 * 1024;
constexpr std::size_t fewest_of_a_kind = 4;

std::vector<bool> records_to_score(const std::vector<std::uint8_t>& kinds, std::size_t record_length) {
  const std::size_t count = kinds.size();
  const std::size_t wanted = std::max<std::size_t>(1, scored_bytes / record_length);
  std::vector<bool> chosen(count, count <= wanted);
  if (count <= wanted) return chosen;
  std::size_t of_kind[16] = {};
  for (std::uint8_t kind : kinds) ++of_kind[kind];
  std::size_t quota[16];
  for (int kind = 0; kind < 16; ++kind)
    quota[kind] = std::max(of_kind[kind] * wanted / count, std::min(of_kind[kind], fewest_of_a_kind));
  std::size_t seen[16] = {};
  // The j-th record of a kind is taken when j * quota / of_kind passes a whole number: quota of
  // them, the first included, evenly apart.
  for (std::size_t r = 0; r < count; ++r) {
    const std::uint8_t kind = kinds[r];
    chosen[r] = seen[kind]++ * quota[kind] % of_kind[kind] < quota[kind];
  }
  return chosen;
}

// Whether two streams of lines are the same bytes, fed a line of each at a time. Lines of
// different lengths can still make the same stream (without line ends, or with line breaks
// inside lines), so the bytes one has given beyond the other wait for the other's next line.
class SameStream {
 public:
  bool level() const { return ahead_.empty(); }
  bool same() const { return same_ && ahead_.empty(); }
  bool differs() const { return !same_; }

  void add(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
    std::vector<std::uint8_t> joined;
    if (!ahead_.empty()) {
      joined = ahead_;
      std::span<const std::uint8_t>& ahead_line = first_ahead_ ? first : second;
      joined.insert(joined.end(), ahead_line.begin(), ahead_line.end());
      ahead_line = joined;
    }
    const std::size_t common = std::min(first.size(), second.size());
    if (std::memcmp(first.data(), second.data(), common) != 0) {
      same_ = false;
      return;
    }
    first_ahead_ = first.size() > second.size();
    const std::span<const std::uint8_t> longer = first_ahead_ ? first : second;
    ahead_.assign(longer.begin() + static_cast<std::ptrdiff_t>(common), longer.end());
  }

 private:
  std::vector<std::uint8_t> ahead_;
  bool first_ahead_ = false;
  bool same_ = true;
};

// The text codes whose lines of the whole data set are the lines of code, code among them. Where
// neither code reads more than single-byte text in a record, both make its byte-for-byte text;
// elsewhere the lines are made and compared, until each other code has shown a difference.
std::vector<KanjiCode> codes_tied_to(KanjiCode code, const std::uint8_t* records, std::size_t count,
                                     std::size_t record_length, const std::vector<std::uint8_t>& kinds,
                                     RecordTextForm form) {
  struct Other {
    KanjiCode code;
    SameStream stream;
  };
  std::vector<Other> others;
  for (KanjiCode other : text_codes)
    if (other != code) others.push_back({other, {}});
  const std::size_t line_size = line_buffer_size(static_cast<std::int32_t>(record_length), form);
  std::vector<std::uint8_t> own_line(line_size), other_line(line_size);
  const auto length = static_cast<std::int16_t>(record_length);
  for (std::size_t r = 0; r < count; ++r) {
    const std::uint8_t* record = records + r * record_length;
    std::size_t own_length = 0;
    bool own_made = false;
    bool any_left = false;
    for (Other& other : others) {
      if (other.stream.differs()) continue;
      any_left = true;
      if ((kinds[r] & (code_bit(code) | code_bit(other.code))) == 0 && other.stream.level()) continue;
      if (!own_made) {
        form.code = code;
        own_length = convert_record_text(record, length, own_line.data(), form);
        own_made = true;
      }
      form.code = other.code;
      const std::size_t other_length = convert_record_text(record, length, other_line.data(), form);
      other.stream.add({own_line.data(), own_length}, {other_line.data(), other_length});
    }
    if (!any_left) break;
  }
  std::vector<KanjiCode> tied;
  for (KanjiCode other : text_codes) {
    if (other == code) {
      tied.push_back(code);
      continue;
    }
    for (const Other& left : others)
      if (left.code == other && left.stream.same()) tied.push_back(other);
  }
  return tied;
}

}  // namespace

CodeDetection detect_kanji_code(std::span<const std::uint8_t> records, std::int32_t record_length,
                                const RecordTextForm& form) {
  const auto length = static_cast<std::size_t>(record_length);
  const std::size_t count = records.size() / length;
  std::vector<std::uint8_t> kinds(count);
  for (std::size_t r = 0; r < count; ++r) kinds[r] = readings_of(records.data() + r * length, length);

  std::int64_t costs[5] = {};
  const std::vector<bool> chosen = records_to_score(kinds, length);
  for (std::size_t r = 0; r < count; ++r)
    if (chosen[r]) add_costs(records.data() + r * length, length, kinds[r], costs);

  CodeDetection detection;
  for (int c = 0; c < 5; ++c) detection.scores[c] = -static_cast<double>(costs[c]) / cost_unit;
  // The best text code. Of equals, one that reads no shift or lead byte anywhere in the data
  // set: where its shift bytes stand, another code's reading found nothing better than binary
  // bytes, and its lines are the bytes' own text. Then the first. BINARY only when it does
  // better still.
  std::uint8_t read_anywhere = 0;
  for (std::uint8_t kind : kinds) read_anywhere |= kind;
  auto better = [&](KanjiCode code, KanjiCode than) {
    const std::int64_t cost = costs[static_cast<int>(code)], other = costs[static_cast<int>(than)];
    return cost < other || (cost == other && (read_anywhere & code_bit(than)) != 0 && (read_anywhere & code_bit(code)) == 0);
  };
  KanjiCode best = KanjiCode::JEF;
  for (KanjiCode code : text_codes)
    if (better(code, best)) best = code;
  if (costs[0] < costs[static_cast<int>(best)]) {
    detection.guess = KanjiCode::BINARY;
    detection.tie = {KanjiCode::BINARY};
  } else {
    detection.tie = codes_tied_to(best, records.data(), count, length, kinds, form);
    detection.guess = detection.tie.front();
  }
  // Shares of 2 to the power of each score, taken against the best so that none underflows to
  // nothing for all.
  const double top = *std::max_element(detection.scores.begin(), detection.scores.end());
  double all = 0, guessed = 0;
  for (int c = 0; c < 5; ++c) {
    const double share = std::exp2(detection.scores[c] - top);
    all += share;
    if (std::find(detection.tie.begin(), detection.tie.end(), static_cast<KanjiCode>(c)) != detection.tie.end())
      guessed += share;
  }
  detection.confidence = guessed / all;
  return detection;
}
