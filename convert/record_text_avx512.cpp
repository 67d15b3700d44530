// Shift_JIS lines with AVX-512: 64 record bytes a step. Every byte of a block is looked up at
// once as JIS8, as the half of a double-byte character and as the Shift_JIS byte that half
// gives; masks say which bytes shift, which are kanji, which of those begin a pair and which
// pairs name a character; the shift bytes are squeezed out before the line is written. A step
// costs the same however the text and the kanji interleave.
//
// A block whose shift state this cannot follow (a pair split by single-byte text, an escape
// without its shift byte, a byte left waiting where the text ends) goes to the portable
// conversion, which takes the rest of the record from the start of that block.
#include "convert/record_text_paths.h"
#include "platform/processor_features.h"

#if defined(__x86_64__)

#include <immintrin.h>

// Every function here runs only on processors with these, and has internal linkage: nothing is
// shared with the rest of the program that another translation unit could take in its place.
#define AVX512_BYTES __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt,pclmul")))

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

// The prefix parity of the set bits: bit i holds the parity of bits 0 to i.
AVX512_BYTES inline std::uint64_t prefix_parity(std::uint64_t bits) {
  const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)),
                                               _mm_set1_epi8(static_cast<char>(0xFF)), 0);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

struct PairTables {
  Table128 lead, odd_row_trail, even_row_trail;
};

AVX512_BYTES inline PairTables load_pair_tables() {
  return {load_table128(half_bytes.lead), load_table128(half_bytes.odd_row_trail),
          load_table128(half_bytes.even_row_trail)};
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
  constexpr std::uint16_t geta = geta_mark_shift_jis;
  constexpr std::uint16_t blank_code = jis_to_shift_jis(0x2121);
  static_assert(geta >> 8 == blank_code >> 8, "one lead byte for both");
  __m512i bytes = _mm512_mask_blend_epi8(blank_first << 1, _mm512_set1_epi8(static_cast<char>(geta & 0xFF)),
                                         _mm512_set1_epi8(static_cast<char>(blank_code & 0xFF)));
  bytes = _mm512_mask_mov_epi8(bytes, first, _mm512_set1_epi8(static_cast<char>(geta >> 8)));
  bytes = _mm512_mask_mov_epi8(bytes, named_first << 1, trail);
  return _mm512_mask_mov_epi8(bytes, named_first, lead);
}

// Under JEF, KEIS and EJSE, from the start of the record on. No block begins in the middle of a
// shift or of a pair: a block that would end in one ends before it.
template <KanjiCode code>
AVX512_BYTES inline Converted convert_shifted(const std::uint8_t* record, std::size_t length,
                                              std::size_t text_length, std::uint8_t* line) {
  const Table256 jis8 = load_table256(ebcdic_to_jis8);
  const Table256 halves = load_table256(code == KanjiCode::EJSE ? jis8_halves.of : high_halves.of);
  const PairTables pairs = load_pair_tables();
  std::size_t in = 0;
  std::size_t out = 0;
  bool kanji_mode = false;
  __mmask64 zeros = 0;
  std::size_t end = text_length;
  for (;; end = length) {
    while (in < end) {
      const std::size_t count = end - in < block ? end - in : block;
      const bool more = end - in > block;
      const __mmask64 present = lanes_below(count);
      const __m512i v = _mm512_maskz_loadu_epi8(present, record + in);
      std::size_t step = count;  // where the next block begins

      // The bytes that switch kanji mode on and off, and all that is dropped from the line.
      __mmask64 on, off, dropped;
      if constexpr (code == KanjiCode::JEF) {
        on = lanes_equal(v, jef_kanji_on);
        off = lanes_equal(v, jef_kanji_off);
        dropped = on | off;
      } else {
        const __mmask64 escapes = lanes_equal(v, code == KanjiCode::KEIS ? keis_escape : ejse_escape);
        const __mmask64 after = escapes << 1;
        on = after & (lanes_equal(v, 0x42) | lanes_equal(v, 0x70));
        off = after & (lanes_equal(v, 0x41) | lanes_equal(v, 0x71));
        // An escape waits for its shift byte over other bytes: that, or one at the very end.
        if ((after & present & ~(on | off)) != 0) break;
        if (__builtin_expect((escapes >> (count - 1) & 1) != 0, 0)) {
          if (!more) break;
          step = count - 1;
        }
        dropped = escapes | on | off;
      }

      // Kanji mode before each byte that is not a shift byte: a carry from each switch on runs
      // up to the next switch off, where it stops, and into the next block when none comes.
      const std::uint64_t not_off = ~static_cast<std::uint64_t>(off);
      unsigned long long sum;
      const unsigned char mode_after_block = _addcarry_u64(kanji_mode, not_off, on, &sum);
      const std::uint64_t mode = sum ^ not_off;
      const __mmask64 kept = present & ~dropped;
      const __mmask64 kanji = mode & kept;

      // An odd number of kanji bytes leaves the last waiting for its second: the next block
      // begins with it. The kept bytes close up; among their kanji bytes every other one begins
      // a pair, whose second has to follow it at once.
      const std::uint64_t packed_kanji = _pext_u64(kanji, kept);
      const std::uint64_t first = packed_kanji & prefix_parity(packed_kanji);
      const std::uint64_t second = packed_kanji & ~first;
      std::uint64_t waiting = 0;
      // Usually known before the masks are: the next block begins where this one ends.
      if (__builtin_expect((__builtin_popcountll(kanji) & 1) != 0, 0)) {
        const unsigned last_kanji = highest_bit(kanji);
        if (!more || last_kanji == 0) break;
        waiting = std::uint64_t{1} << highest_bit(packed_kanji);
        step = last_kanji < step ? last_kanji : step;
      }
      if ((first & ~(second >> 1)) != waiting) break;
      const __mmask64 given = lanes_below(static_cast<std::size_t>(__builtin_popcountll(kept & lanes_below(step))));

      const __m512i packed = _mm512_maskz_compress_epi8(kept, v);
      const __m512i half = look_up(halves, packed);
      const std::uint64_t blank = code == KanjiCode::EJSE ? 0 : lanes_equal(half, blank_half);
      const __m512i kanji_bytes = pair_bytes(pairs, half, half, first, blank);
      const __m512i bytes = _mm512_mask_blend_epi8(packed_kanji, look_up(jis8, packed), kanji_bytes);
      _mm512_mask_storeu_epi8(line + out, given, bytes);
      zeros |= _mm512_testn_epi8_mask(bytes, bytes) & given;

      out += static_cast<std::size_t>(__builtin_popcountll(given));
      in += step;
      kanji_mode = step < block ? (mode >> step & 1) != 0 : mode_after_block != 0;
    }
    if (in < end)  // a block it could not follow
      return convert_shift_jis_from(code, record, length, text_length, line,
                                    Resume{in, out, ShiftState{kanji_mode, false, -1}, end == length});
    if (!kanji_mode || end == length) return {in, out, zeros == 0};
  }
}

// Under INTERNAL: a lead byte and the byte after it, whatever that is, make a pair. Lead bytes in
// a row pair off from the first, so a pair begins at every other one; a block never begins with
// the second byte of a pair.
AVX512_BYTES inline std::uint64_t pair_starts(std::uint64_t leads) {
  constexpr std::uint64_t even_lanes = 0x5555555555555555u;
  const std::uint64_t run_starts = leads & ~(leads << 1);
  // The carry from a run that starts in an even lane clears the run: what is left is the rest.
  const std::uint64_t runs_from_even = leads & ~(leads + (run_starts & even_lanes));
  return (runs_from_even & even_lanes) | (leads & ~runs_from_even & ~even_lanes);
}

AVX512_BYTES inline Converted convert_internal(const std::uint8_t* record, std::size_t length,
                                               std::size_t text_length, std::uint8_t* line) {
  const Table256 jis8 = load_table256(ebcdic_to_jis8);
  const Table256 rows = load_table256(internal_lead_rows.of);
  const Table256 cells = load_table256(jis8_halves.of);
  const PairTables pairs = load_pair_tables();
  std::size_t at = 0;
  __mmask64 zeros = 0;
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
    const __mmask64 given = lanes_below(taken);
    const __m512i kanji_bytes = pair_bytes(pairs, row_of, look_up(cells, v), first, 0);
    const __m512i bytes = _mm512_mask_blend_epi8((first | first << 1) & given, look_up(jis8, v), kanji_bytes);
    _mm512_mask_storeu_epi8(line + at, given, bytes);
    zeros |= _mm512_testn_epi8_mask(bytes, bytes) & given;
    at += taken;
  }
  if (at < text_length)
    return convert_shift_jis_from(KanjiCode::INTERNAL, record, length, text_length, line, Resume{at, at, {}, false});
  return {at, at, zeros == 0};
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

}  // namespace

AVX512_BYTES std::size_t convert_record_text_avx512(const std::uint8_t* record, std::size_t length,
                                                    std::uint8_t* line, const RecordTextForm& form) {
  const bool strip = !form.keep_trailing_spaces;
  const std::size_t text_length = strip ? without_trailing_blanks(record, length) : length;
  Converted converted;
  switch (form.code) {
    case KanjiCode::JEF: converted = convert_shifted<KanjiCode::JEF>(record, length, text_length, line); break;
    case KanjiCode::KEIS: converted = convert_shifted<KanjiCode::KEIS>(record, length, text_length, line); break;
    case KanjiCode::EJSE: converted = convert_shifted<KanjiCode::EJSE>(record, length, text_length, line); break;
    case KanjiCode::INTERNAL: converted = convert_internal(record, length, text_length, line); break;
    default: converted = convert_shift_jis_from(form.code, record, length, text_length, line, {});
  }
  return finish_line(line, converted, length, strip, form.omit_line_end);
}

bool avx512_record_text_runs_here() { return processor_features().avx512_byte_permutes; }

#else

std::size_t convert_record_text_avx512(const std::uint8_t*, std::size_t, std::uint8_t*, const RecordTextForm&) {
  return 0;
}

bool avx512_record_text_runs_here() { return false; }

#endif
