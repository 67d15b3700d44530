// Record text with AVX-512: 64 record bytes a step, into Shift_JIS or UTF-8 lines. The shift
// state is followed through a block by masks: the shifts and escapes, the escapes that arm a
// shift (the last of the escapes and shift bytes before it is an escape), kanji mode from each
// shift in to the next shift out by one carry chain, and among the kanji bytes every other one
// the second of a pair. A pair's character goes where its second byte is; its first may lie in
// an earlier block, with text between them. So the state at the end of a block (kanji mode, an
// escape armed, a half waiting for its second) is all that passes to the next.
//
// Shift_JIS: where every pair's halves follow one another once the shift bytes are dropped, as
// records nearly always have them, the block's bytes close up and each half gives its own line
// byte, in one store; otherwise each byte gives none, one or two line bytes (a text byte, a
// first half, a second half), spread out and closed up again. UTF-8: each byte's character,
// one, two or three line bytes, is looked up in one table of packed sequences, 16 at a time.
#include "convert/record_text_paths.h"
#include "platform/processor_features.h"

#if defined(__x86_64__)

#include <immintrin.h>

// Every function here runs only on processors with these, and has internal linkage: nothing is
// shared with the rest of the program that another translation unit could take in its place.
#define AVX512_BYTES __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))
// Each form of line is one function, its codes' loops inside it: a call of its own would cost a
// short record as much as a block's work does.
#define WHOLE __attribute__((always_inline))

namespace {

constexpr std::size_t block = 64;

// The Shift_JIS byte that each half (below 80h) gives: the lead byte as a row, the trail byte
// as a cell of an odd or of an even row; 0 for a half that names no row or cell.
struct HalfBytes {
  alignas(64) std::uint8_t lead[128];
  alignas(64) std::uint8_t odd_row_trail[128];
  alignas(64) std::uint8_t even_row_trail[128];
};

constexpr HalfBytes make_half_bytes() {
  HalfBytes bytes{};
  for (std::uint8_t half = 0x21; half <= 0x7E; ++half) {
    bytes.lead[half] = shift_jis_lead(half);
    bytes.odd_row_trail[half] = shift_jis_trail(0x21, half);
    bytes.even_row_trail[half] = shift_jis_trail(0x22, half);
  }
  return bytes;
}

constexpr HalfBytes half_bytes = make_half_bytes();

// Byte permutes: the lanes of a block moved up by one, lane 0 taken from a second register; two
// registers interleaved, byte i of the first before byte i of the second, their lanes 0 to 31
// (low) and 32 to 63 (high); and for each quarter of the lanes, four registers' bytes of each of
// its lanes in a dword, two at a time (bytes 0 and 1 of each dword from the first two, 2 and 3
// from the other two).
struct Permutes {
  alignas(64) std::uint8_t up_by_one[64];
  alignas(64) std::uint8_t interleaved_low[64];
  alignas(64) std::uint8_t interleaved_high[64];
  alignas(64) std::uint8_t planes[4][64];
};

constexpr Permutes make_permutes() {
  Permutes permutes{};
  permutes.up_by_one[0] = 64;
  for (int i = 1; i < 64; ++i) permutes.up_by_one[i] = static_cast<std::uint8_t>(i - 1);
  for (int i = 0; i < 32; ++i) {
    permutes.interleaved_low[2 * i] = static_cast<std::uint8_t>(i);
    permutes.interleaved_low[2 * i + 1] = static_cast<std::uint8_t>(64 + i);
    permutes.interleaved_high[2 * i] = static_cast<std::uint8_t>(32 + i);
    permutes.interleaved_high[2 * i + 1] = static_cast<std::uint8_t>(96 + i);
  }
  for (int quarter = 0; quarter < 4; ++quarter) {
    for (int i = 0; i < 16; ++i) {
      const auto lane = static_cast<std::uint8_t>(16 * quarter + i);
      permutes.planes[quarter][4 * i] = permutes.planes[quarter][4 * i + 2] = lane;
      permutes.planes[quarter][4 * i + 1] = permutes.planes[quarter][4 * i + 3] = static_cast<std::uint8_t>(64 + lane);
    }
  }
  return permutes;
}

constexpr Permutes permutes = make_permutes();

constexpr std::uint64_t even_lanes = 0x5555555555555555u;
constexpr std::uint64_t odd_lanes = ~even_lanes;

constexpr std::uint16_t geta = geta_mark_shift_jis;
constexpr std::uint16_t blank_code = jis_to_shift_jis(0x2121);
static_assert(geta >> 8 == blank_code >> 8, "one lead byte for both");

// A table of 128 bytes in two registers, of 256 in four.
struct Table128 {
  __m512i half[2];
};

struct Table256 {
  Table128 half[2];
};

AVX512_BYTES inline Table128 load_table128(const std::uint8_t* bytes) {
  return {{_mm512_loadu_si512(bytes), _mm512_loadu_si512(bytes + 64)}};
}

AVX512_BYTES inline Table256 load_table256(const std::uint8_t* bytes) {
  return {{load_table128(bytes), load_table128(bytes + 128)}};
}

// table[v & 7Fh] in every lane.
AVX512_BYTES inline __m512i look_up(const Table128& table, __m512i v) {
  return _mm512_permutex2var_epi8(table.half[0], v, table.half[1]);
}

// table[v] in every lane: bit 7 chooses the half.
AVX512_BYTES inline __m512i look_up(const Table256& table, __m512i v) {
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), look_up(table.half[0], v), look_up(table.half[1], v));
}

AVX512_BYTES inline __mmask64 lanes_equal(__m512i v, std::uint8_t b) {
  return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(b)));
}

AVX512_BYTES inline __mmask64 lanes_below(std::size_t count) {
  return _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(count));
}

AVX512_BYTES inline unsigned highest_bit(std::uint64_t bits) { return 63 - static_cast<unsigned>(__builtin_clzll(bits)); }

AVX512_BYTES inline std::size_t count_of(std::uint64_t bits) {
  return static_cast<std::size_t>(__builtin_popcountll(bits));
}

struct PairTables {
  Table128 lead, odd_row_trail, even_row_trail;
};

AVX512_BYTES inline PairTables load_pair_tables() {
  return {load_table128(half_bytes.lead), load_table128(half_bytes.odd_row_trail),
          load_table128(half_bytes.even_row_trail)};
}

// The tables a Shift_JIS line is made with: JIS8 by record byte, the halves by record byte, and
// the Shift_JIS bytes by half.
struct ShiftJisTables {
  Table256 jis8;
  Table256 halves;
  PairTables pairs;
};

AVX512_BYTES inline ShiftJisTables load_shift_jis_tables(const ByteTable& halves) {
  return {load_table256(ebcdic_to_jis8), load_table256(halves.of), load_pair_tables()};
}

// The Shift_JIS bytes of the pairs that begin in the lanes of first, each in that lane and the
// next: rows holds the row in the first lane, cells the cell in the second. A pair whose halves
// name no row and cell is the geta mark, or with both halves the blank's 7Fh the double-byte
// blank (blank marks the lanes that hold 7Fh, for the codes that have that blank).
AVX512_BYTES inline __m512i pair_bytes(const PairTables& tables, __m512i rows, __m512i cells, std::uint64_t first,
                                       std::uint64_t blank) {
  const __m512i lead = look_up(tables.lead, rows);
  const __m512i odd_trail = look_up(tables.odd_row_trail, cells);
  const __m512i even_trail = look_up(tables.even_row_trail, cells);
  const std::uint64_t odd_rows = _mm512_test_epi8_mask(rows, _mm512_set1_epi8(1)) & first;
  const __m512i trail = _mm512_mask_blend_epi8(odd_rows << 1, even_trail, odd_trail);
  const std::uint64_t named_first = first & _mm512_test_epi8_mask(lead, lead) & _mm512_test_epi8_mask(trail, trail) >> 1;
  const std::uint64_t blank_first = first & blank & blank >> 1;
  __m512i bytes = _mm512_mask_blend_epi8(blank_first << 1, _mm512_set1_epi8(static_cast<char>(geta & 0xFF)),
                                         _mm512_set1_epi8(static_cast<char>(blank_code & 0xFF)));
  bytes = _mm512_mask_mov_epi8(bytes, first, _mm512_set1_epi8(static_cast<char>(geta >> 8)));
  bytes = _mm512_mask_mov_epi8(bytes, named_first << 1, trail);
  return _mm512_mask_mov_epi8(bytes, named_first, lead);
}

// A block's characters once its shift state is known: the single-byte text, and the pairs, each
// in the lane of its second byte with its row (the half of its first byte) and its cell there.
struct BlockCharacters {
  __m512i bytes;
  std::uint64_t text;
  std::uint64_t seconds;
  __m512i rows;
  __m512i cells;
};

// Each text lane as its JIS8 byte, each second lane as the two bytes of its pair, in lane order.
// Returns the line bytes written.
AVX512_BYTES inline std::size_t put_shift_jis(const ShiftJisTables& tables, const BlockCharacters& c, bool has_blank,
                                              std::uint8_t* out) {
  const __m512i lead = look_up(tables.pairs.lead, c.rows);
  const __m512i odd_trail = look_up(tables.pairs.odd_row_trail, c.cells);
  const __m512i even_trail = look_up(tables.pairs.even_row_trail, c.cells);
  const __m512i trail = _mm512_mask_blend_epi8(_mm512_test_epi8_mask(c.rows, _mm512_set1_epi8(1)), even_trail, odd_trail);
  const std::uint64_t named = _mm512_test_epi8_mask(lead, lead) & _mm512_test_epi8_mask(trail, trail);
  const std::uint64_t blank =
      has_blank ? lanes_equal(c.rows, blank_half) & lanes_equal(c.cells, blank_half) : std::uint64_t{0};
  __m512i first = _mm512_mask_mov_epi8(_mm512_set1_epi8(static_cast<char>(geta >> 8)), named, lead);
  first = _mm512_mask_mov_epi8(first, c.text, look_up(tables.jis8, c.bytes));
  __m512i second = _mm512_mask_mov_epi8(_mm512_set1_epi8(static_cast<char>(geta & 0xFF)), blank,
                                        _mm512_set1_epi8(static_cast<char>(blank_code & 0xFF)));
  second = _mm512_mask_mov_epi8(second, named, trail);
  const std::uint64_t with_first = c.text | c.seconds;
  const __m512i low = _mm512_permutex2var_epi8(first, _mm512_load_si512(permutes.interleaved_low), second);
  const __m512i high = _mm512_permutex2var_epi8(first, _mm512_load_si512(permutes.interleaved_high), second);
  const std::uint64_t low_given = _pdep_u64(with_first, even_lanes) | _pdep_u64(c.seconds, odd_lanes);
  const std::uint64_t high_given = _pdep_u64(with_first >> 32, even_lanes) | _pdep_u64(c.seconds >> 32, odd_lanes);
  const std::size_t low_count = count_of(low_given);
  _mm512_mask_storeu_epi8(out, lanes_below(low_count), _mm512_maskz_compress_epi8(low_given, low));
  _mm512_mask_storeu_epi8(out + low_count, lanes_below(count_of(high_given)),
                          _mm512_maskz_compress_epi8(high_given, high));
  return low_count + count_of(high_given);
}

// Each text lane and each second lane as the UTF-8 of its character, in lane order. A lane's
// character is packed into a dword as utf8_codes has it: its bytes, then their count. A text
// byte's is made from its JIS8 value (itself below 80h, a katakana U+FF61 on, any other U+FFFD),
// a pair's is looked up, one pair after another (a gather costs more than a block's pairs do).
// Returns the line bytes written.
AVX512_BYTES inline std::size_t put_utf8(const Table256& jis8_of, const BlockCharacters& c, std::uint8_t* out) {
  alignas(64) std::uint32_t pairs[block];
  if (c.seconds != 0) {
    // Each pair's place in the table: cell | row << 8 made cell | row << 7, past the single bytes.
    alignas(64) std::uint16_t places[block];
    const __m512i first_pair = _mm512_set1_epi16(Utf8Codes::first_pair);
    for (unsigned half = 0; half < 2; ++half) {
      const __m512i interleave = _mm512_load_si512(half == 0 ? permutes.interleaved_low : permutes.interleaved_high);
      const __m512i word = _mm512_permutex2var_epi8(c.cells, interleave, c.rows);
      const __m512i row_part = _mm512_and_si512(_mm512_srli_epi16(word, 1), _mm512_set1_epi16(0x7F80));
      _mm512_store_si512(places + 32 * half, _mm512_add_epi16(_mm512_sub_epi16(word, row_part), first_pair));
    }
    for (std::uint64_t seconds = c.seconds; seconds != 0; seconds &= seconds - 1) {
      const auto lane = static_cast<unsigned>(__builtin_ctzll(seconds));
      pairs[lane] = utf8_codes.of[places[lane]];
    }
  }
  // The bytes of the text lanes, in four planes: the first byte, the second, the third, the count.
  // Katakana A1h to BFh are EF BD A1 to EF BD BF, C0h to DFh EF BE 80 to EF BE 9F.
  const __m512i jis8 = look_up(jis8_of, c.bytes);
  const std::uint64_t ascii = _mm512_cmplt_epu8_mask(jis8, _mm512_set1_epi8(static_cast<char>(0x80)));
  const std::uint64_t katakana = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(jis8, _mm512_set1_epi8(static_cast<char>(0xA1))),
                                                         _mm512_set1_epi8(0xDF - 0xA1 + 1));
  const std::uint64_t upper = katakana & _mm512_cmpge_epu8_mask(jis8, _mm512_set1_epi8(static_cast<char>(0xC0)));
  const __m512i first = _mm512_mask_mov_epi8(_mm512_set1_epi8(static_cast<char>(0xEF)), ascii, jis8);
  __m512i second = _mm512_mask_mov_epi8(_mm512_set1_epi8(static_cast<char>(0xBF)), katakana,
                                        _mm512_set1_epi8(static_cast<char>(0xBD)));
  second = _mm512_mask_add_epi8(second, upper, second, _mm512_set1_epi8(1));
  __m512i third = _mm512_mask_mov_epi8(_mm512_set1_epi8(static_cast<char>(0xBD)), katakana, jis8);
  third = _mm512_mask_sub_epi8(third, upper, third, _mm512_set1_epi8(0x40));
  const __m512i count = _mm512_maskz_mov_epi8(c.text, _mm512_mask_mov_epi8(_mm512_set1_epi8(3), ascii,
                                                                            _mm512_set1_epi8(1)));
  const __m512i count_byte = _mm512_set4_epi32(0x0F0F0F0F, 0x0B0B0B0B, 0x07070707, 0x03030303);
  const __m512i byte_in_dword = _mm512_set1_epi32(0x03020100);
  std::size_t given = 0;
  for (unsigned quarter = 0; quarter < 4; ++quarter) {
    const auto seconds = static_cast<__mmask16>(c.seconds >> (16 * quarter));
    if ((static_cast<__mmask16>(c.text >> (16 * quarter)) | seconds) == 0) continue;
    const __m512i planes = _mm512_load_si512(permutes.planes[quarter]);
    __m512i packed = _mm512_or_si512(_mm512_maskz_permutex2var_epi8(0x3333333333333333u, first, planes, second),
                                     _mm512_maskz_permutex2var_epi8(0xCCCCCCCCCCCCCCCCu, third, planes, count));
    packed = _mm512_mask_loadu_epi32(packed, seconds, pairs + 16 * quarter);
    // The bytes of each dword below its count go out.
    const std::uint64_t kept = _mm512_cmplt_epu8_mask(byte_in_dword, _mm512_shuffle_epi8(packed, count_byte));
    _mm512_mask_storeu_epi8(out + given, lanes_below(count_of(kept)), _mm512_maskz_compress_epi8(kept, packed));
    given += count_of(kept);
  }
  return given;
}

// What each lane of a block is under the code, from the state before it.
struct ShiftedLanes {
  std::uint64_t kept;     // not a shift or an escape
  std::uint64_t kanji;    // kept in kanji mode: halves
  std::uint64_t seconds;  // the halves that end a pair
  bool mode_after;
  // KEIS and EJSE: the escapes and the bytes that shift after one.
  std::uint64_t escapes;
  std::uint64_t shift_bytes;
  bool armed_after;
};

// Whether an escape is armed before lane `at`: the last escape or shift byte before it is an
// escape (the two never share a lane, so the last one is in the larger mask).
AVX512_BYTES inline bool armed_before(const ShiftedLanes& lanes, std::size_t at, bool armed) {
  const std::uint64_t escapes = lanes.escapes & lanes_below(at);
  const std::uint64_t shift_bytes = lanes.shift_bytes & lanes_below(at);
  return (escapes | shift_bytes) == 0 ? armed : escapes > shift_bytes;
}

template <KanjiCode code>
AVX512_BYTES inline ShiftedLanes follow_shifts(__m512i v, __mmask64 present, const ShiftState& state) {
  ShiftedLanes lanes{};
  std::uint64_t on, off, dropped;
  if constexpr (code == KanjiCode::JEF) {
    on = lanes_equal(v, jef_kanji_on);
    off = lanes_equal(v, jef_kanji_off);
    dropped = on | off;
  } else {
    // An escape arms the next shift byte, over any bytes between: a shift byte shifts when the
    // last escape or shift byte before it is an escape. Nearly always one follows the other.
    lanes.escapes = lanes_equal(v, code == KanjiCode::KEIS ? keis_escape : ejse_escape);
    const std::uint64_t to_kanji = lanes_equal(v, 0x42) | lanes_equal(v, 0x70);
    const std::uint64_t to_text = lanes_equal(v, 0x41) | lanes_equal(v, 0x71);
    lanes.shift_bytes = to_kanji | to_text;
    const std::uint64_t armed = lanes.escapes << 1 | static_cast<std::uint64_t>(state.escape_armed);
    std::uint64_t shifts = armed & lanes.shift_bytes;
    if ((armed & present & ~lanes.shift_bytes) != 0) {
      const std::uint64_t events = lanes.escapes | lanes.shift_bytes;
      const std::uint64_t packed_escapes = _pext_u64(lanes.escapes, events);
      shifts = _pdep_u64(~packed_escapes & (packed_escapes << 1 | state.escape_armed), events);
    }
    lanes.armed_after = armed_before(lanes, block, state.escape_armed);
    on = shifts & to_kanji;
    off = shifts & to_text;
    dropped = lanes.escapes | shifts;
  }
  // Kanji mode at each byte: a carry from each shift in runs up to the next shift out, where it
  // stops, and on out of the block when none comes.
  const std::uint64_t not_off = ~off;
  unsigned long long sum;
  lanes.mode_after = _addcarry_u64(state.kanji_mode, not_off, on, &sum) != 0;
  lanes.kept = present & ~dropped;
  lanes.kanji = (sum ^ not_off) & lanes.kept;
  lanes.seconds = _pdep_u64(state.pending >= 0 ? even_lanes : odd_lanes, lanes.kanji);
  return lanes;
}

// Each pair's row in the lane of its second half: the half of the kanji byte before it, or of
// the one waiting from an earlier block.
AVX512_BYTES inline __m512i rows_of_seconds(__m512i halves, std::uint64_t kanji, std::uint8_t pending_half) {
  const __m512i packed = _mm512_maskz_compress_epi8(kanji, halves);
  const __m512i before = _mm512_permutex2var_epi8(packed, _mm512_load_si512(permutes.up_by_one),
                                                  _mm512_set1_epi8(static_cast<char>(pending_half)));
  return _mm512_maskz_expand_epi8(kanji, before);
}

// Under JEF, KEIS and EJSE, from the start of the record on. The state between blocks is the
// portable conversion's: kanji mode, an escape armed, the byte of a half that waits.
template <KanjiCode code, bool utf8>
AVX512_BYTES WHOLE inline Converted convert_shifted(const std::uint8_t* record, std::size_t length,
                                              std::size_t text_length, std::uint8_t* line) {
  const ByteTable& halves_of = code == KanjiCode::EJSE ? jis8_halves : high_halves;
  const ShiftJisTables tables = load_shift_jis_tables(halves_of);
  constexpr bool has_blank = code != KanjiCode::EJSE;
  ShiftState state;
  std::size_t in = 0;
  std::size_t out = 0;
  std::uint64_t zeros = 0;
  for (std::size_t end = text_length;; end = length) {
    while (in < end) {
      const std::size_t count = end - in < block ? end - in : block;
      const bool more = end - in > block;
      const __mmask64 present = lanes_below(count);
      const __m512i v = _mm512_maskz_loadu_epi8(present, record + in);
      const ShiftedLanes lanes = follow_shifts<code>(v, present, state);
      const std::uint64_t text = lanes.kept & ~lanes.kanji;
      zeros |= lanes_equal(v, 0) & text;
      const bool pending_after = ((count_of(lanes.kanji) + (state.pending >= 0)) & 1) != 0;

      if (!utf8 && state.pending < 0) {
        // The halves of every pair one after the other once the block closes up, but for a first
        // half left waiting: the next block begins with it, unless it is the block's first byte
        // or the text ends after it.
        const std::uint64_t packed_kanji = _pext_u64(lanes.kanji, lanes.kept);
        const std::uint64_t first = _pext_u64(lanes.kanji & ~lanes.seconds, lanes.kept);
        const std::uint64_t waiting = pending_after ? std::uint64_t{1} << highest_bit(packed_kanji) : 0;
        const unsigned last_kanji = pending_after ? highest_bit(lanes.kanji) : 0;
        if ((first & ~(_pext_u64(lanes.seconds, lanes.kept) >> 1)) == waiting &&
            (!pending_after || (more && last_kanji > 0))) {
          const std::size_t step = pending_after ? last_kanji : count;
          const __mmask64 given = lanes_below(count_of(lanes.kept & lanes_below(step)));
          const __m512i packed = _mm512_maskz_compress_epi8(lanes.kept, v);
          const __m512i half = look_up(tables.halves, packed);
          const std::uint64_t blank = has_blank ? lanes_equal(half, blank_half) : 0;
          const __m512i kanji_bytes = pair_bytes(tables.pairs, half, half, first, blank);
          const __m512i bytes = _mm512_mask_blend_epi8(packed_kanji, look_up(tables.jis8, packed), kanji_bytes);
          _mm512_mask_storeu_epi8(line + out, given, bytes);
          out += count_of(given);
          in += step;
          if (pending_after) {
            state.kanji_mode = true;
            if constexpr (code != KanjiCode::JEF) state.escape_armed = armed_before(lanes, step, state.escape_armed);
          } else {
            state.kanji_mode = lanes.mode_after;
            state.escape_armed = lanes.armed_after;
          }
          continue;
        }
      }

      const __m512i halves = look_up(tables.halves, v);
      const std::uint8_t pending_half = state.pending >= 0 ? halves_of.of[state.pending] : 0;
      const BlockCharacters characters{v, text, lanes.seconds, rows_of_seconds(halves, lanes.kanji, pending_half),
                                       halves};
      out += utf8 ? put_utf8(tables.jis8, characters, line + out) : put_shift_jis(tables, characters, has_blank, line + out);
      if (!pending_after)
        state.pending = -1;
      else if (lanes.kanji != 0)
        state.pending = record[in + highest_bit(lanes.kanji)];
      in += count;
      state.kanji_mode = lanes.mode_after;
      state.escape_armed = lanes.armed_after;
    }
    if (!state.kanji_mode || end == length) return {in, out, zeros == 0};
  }
}

// Under INTERNAL: a lead byte and the byte after it, whatever that is, make a pair. Lead bytes in
// a row pair off from the first, so a pair begins at every other one; a block never begins with
// the second byte of a pair.
AVX512_BYTES inline std::uint64_t pair_starts(std::uint64_t leads) {
  const std::uint64_t run_starts = leads & ~(leads << 1);
  // The carry from a run that starts in an even lane clears the run: what is left is the rest.
  const std::uint64_t runs_from_even = leads & ~(leads + (run_starts & even_lanes));
  return (runs_from_even & even_lanes) | (leads & ~runs_from_even & odd_lanes);
}

template <bool utf8>
AVX512_BYTES WHOLE inline Converted convert_internal(const std::uint8_t* record, std::size_t length,
                                               std::size_t text_length, std::uint8_t* line) {
  const Table256 jis8 = load_table256(ebcdic_to_jis8);
  const Table256 rows = load_table256(internal_lead_rows.of);
  const Table256 cells = load_table256(jis8_halves.of);
  const PairTables pairs = load_pair_tables();
  std::size_t at = 0;
  std::size_t out = 0;
  std::uint64_t zeros = 0;
  while (at < text_length) {
    const std::size_t count = text_length - at < block ? text_length - at : block;
    const bool more = text_length - at > block;
    const __m512i v = _mm512_maskz_loadu_epi8(lanes_below(count), record + at);
    const __m512i row_of = look_up(rows, v);
    const std::uint64_t first = pair_starts(_mm512_test_epi8_mask(row_of, row_of) & lanes_below(count));
    // A pair that begins in the last byte has its cell in the next block, or past the text.
    const bool split = (first >> (count - 1) & 1) != 0;
    if (split && !more) break;
    const std::size_t taken = split ? count - 1 : count;
    const std::uint64_t given = lanes_below(taken);
    if constexpr (utf8) {
      const std::uint64_t text = given & ~(first | first << 1);
      zeros |= lanes_equal(v, 0) & text;
      const __m512i row_of_second = _mm512_permutex2var_epi8(row_of, _mm512_load_si512(permutes.up_by_one), row_of);
      out += put_utf8(jis8, {v, text, first << 1 & given, row_of_second, look_up(cells, v)}, line + out);
    } else {
      const __m512i kanji_bytes = pair_bytes(pairs, row_of, look_up(cells, v), first, 0);
      const __m512i bytes = _mm512_mask_blend_epi8((first | first << 1) & given, look_up(jis8, v), kanji_bytes);
      _mm512_mask_storeu_epi8(line + out, given, bytes);
      zeros |= _mm512_testn_epi8_mask(bytes, bytes) & given;
      out += taken;
    }
    at += taken;
  }
  if (at < text_length)
    return convert_portable_from(KanjiCode::INTERNAL, utf8, record, length, text_length, line, Resume{at, out, {}, false});
  return {at, out, zeros == 0};
}

template <bool utf8>
AVX512_BYTES WHOLE inline Converted convert(KanjiCode code, const std::uint8_t* record, std::size_t length,
                                      std::size_t text_length, std::uint8_t* line) {
  switch (code) {
    case KanjiCode::JEF: return convert_shifted<KanjiCode::JEF, utf8>(record, length, text_length, line);
    case KanjiCode::KEIS: return convert_shifted<KanjiCode::KEIS, utf8>(record, length, text_length, line);
    case KanjiCode::EJSE: return convert_shifted<KanjiCode::EJSE, utf8>(record, length, text_length, line);
    case KanjiCode::INTERNAL: return convert_internal<utf8>(record, length, text_length, line);
    default: return convert_portable_from(code, utf8, record, length, text_length, line, {});
  }
}

// Where the EBCDIC blanks at the end of the record begin: 64 bytes at a time from the end, the
// last block masked to what lies inside the record.
AVX512_BYTES inline std::size_t without_trailing_blanks(const std::uint8_t* record, std::size_t length) {
  const __m512i blanks = _mm512_set1_epi8(0x40);
  while (length > 0) {
    const std::size_t count = length < block ? length : block;
    const __mmask64 present = lanes_below(count);
    const __m512i v = _mm512_maskz_loadu_epi8(present, record + length - count);
    const __mmask64 others = _mm512_mask_cmpneq_epi8_mask(present, v, blanks);
    if (others != 0) return length - count + highest_bit(others) + 1;
    length -= count;
  }
  return 0;
}

template <bool utf8>
AVX512_BYTES inline std::size_t line_of(const std::uint8_t* record, std::size_t length, std::uint8_t* line,
                                        const RecordTextForm& form) {
  const bool strip = !form.keep_trailing_spaces;
  const std::size_t text_length = strip ? without_trailing_blanks(record, length) : length;
  return finish_line(line, convert<utf8>(form.code, record, length, text_length, line), length, strip,
                     form.omit_line_end);
}

}  // namespace

AVX512_BYTES std::size_t convert_record_text_avx512(const std::uint8_t* record, std::size_t length,
                                                    std::uint8_t* line, const RecordTextForm& form) {
  return form.utf8 ? line_of<true>(record, length, line, form) : line_of<false>(record, length, line, form);
}

bool avx512_record_text_runs_here() { return processor_features().avx512_byte_permutes; }

#else

std::size_t convert_record_text_avx512(const std::uint8_t*, std::size_t, std::uint8_t*, const RecordTextForm&) {
  return 0;
}

bool avx512_record_text_runs_here() { return false; }

#endif
