// Throughput of convert_record_text in each kanji code, into Shift_JIS and into UTF-8, beside
// glibc iconv turning the same text from IBM930 (EBCDIC with SO/SI kanji) into each, one call
// per record as a converter would, and beside the plainest loop over the same records: each
// byte through the 256-byte EBCDIC table, one at a time. A summary at the end gives each
// code's speed against both (the medians when repetitions are asked for).
// Each set of records is 64 MiB, of three kinds: invented office data (numbers, names in
// capitals and katakana, kanji runs, blanks and trailing blanks), dense records (kanji fields of
// 1 to 6 characters between letters and digits, a shift pair every 6 to 20 bytes) and hostile
// ones (shifts and escapes of every code, lone halves, invalid pairs and control bytes at
// random: tools/record_sets.h).
// The code detection reads the first MiB of the office records, a full diskette's worth, and a
// MiB of single-byte records that every code makes the same lines of, which it has to read to
// the end; the summary sets its speed beside the conversion's.

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "convert/code_detection.h"
#include "convert/code_tables.h"
#include "convert/record_text.h"
#include "convert/conversion_settings.h"
#include "tools/host_text.h"
#include "tools/record_sets.h"

namespace {

constexpr std::size_t data_set_bytes = std::size_t{64} << 20;

// A character of the text before it is put in any code: a JIS8 byte, or a JIS X 0208 code.
using Character = HostCharacter;
constexpr Character first_kanji = first_double_byte;

enum class Form { JEF, KEIS, EJSE, INTERNAL, IBM930 };

enum class Kind { office, dense, hostile };
constexpr Kind kinds[] = {Kind::office, Kind::dense, Kind::hostile};
constexpr const char* kind_suffixes[] = {"", "_dense", "_hostile"};

constexpr KanjiCode code_of(Form form) { return static_cast<KanjiCode>(static_cast<int>(form) + 1); }

std::string shift_jis_of(const std::vector<Character>& text) {
  std::string sjis;
  for (Character c : text) {
    if (c < first_kanji) {
      sjis += static_cast<char>(c);
    } else {
      const std::uint16_t code = jis_to_shift_jis(c);
      sjis += static_cast<char>(code >> 8);
      sjis += static_cast<char>(code & 0xFF);
    }
  }
  return sjis;
}

// One whole conversion of bytes, the state flushed at the end; false when iconv refuses.
bool iconv_all(iconv_t converter, const std::string& bytes, std::string& result) {
  char out_buffer[1024];
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* out = out_buffer;
  std::size_t out_left = sizeof out_buffer;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) return false;
  if (iconv(converter, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1)) return false;
  result.assign(out_buffer, out);
  return true;
}

struct Converters {
  iconv_t to_ibm930 = iconv_open("IBM930", "SHIFT_JIS");
  iconv_t from_ibm930 = iconv_open("SHIFT_JIS", "IBM930");
};

Converters& converters() {
  static Converters both;
  return both;
}

// Only characters that IBM930 holds and gives back unchanged, so that iconv converts the same text.
bool round_trips(Character c) {
  const std::string sjis = shift_jis_of({c});
  std::string ebcdic, back;
  return iconv_all(converters().to_ibm930, sjis, ebcdic) && iconv_all(converters().from_ibm930, ebcdic, back) &&
         back == sjis;
}

struct Repertoire {
  std::vector<Character> digits, capitals, katakana, kanji;
};

const Repertoire& repertoire() {
  static const Repertoire chosen = [] {
    Repertoire r;
    auto take = [](std::vector<Character>& set, int first, int last) {
      for (int c = first; c <= last; ++c)
        if (round_trips(static_cast<Character>(c))) set.push_back(static_cast<Character>(c));
    };
    take(r.digits, '0', '9');
    take(r.capitals, 'A', 'Z');
    take(r.katakana, 0xA1, 0xDF);
    for (int row = 0x30; row <= 0x4F; ++row) take(r.kanji, row << 8 | 0x21, row << 8 | 0x7E);  // first level
    take(r.kanji, 0x2421, 0x2473);                                                           // hiragana
    return r;
  }();
  return chosen;
}

// The dense records' repertoire, of the characters IBM930 gives back unchanged.
const DenseRepertoire& dense_repertoire_of_ibm930() {
  static const DenseRepertoire chosen = [] {
    DenseRepertoire r = dense_repertoire();
    for (std::vector<Character>* set : {&r.letters_and_digits, &r.kanji})
      std::erase_if(*set, [](Character c) { return !round_trips(c); });
    return r;
  }();
  return chosen;
}

// Fields separated by blanks until the record is 50 to 95 percent full; the rest are trailing
// blanks. A kanji run costs its shifts in the widest code (two escape pairs) as well.
std::vector<Character> record_text(std::mt19937& random, int record_length) {
  const Repertoire& r = repertoire();
  auto pick = [&](const std::vector<Character>& set) { return set[random() % set.size()]; };
  const int filled = record_length * static_cast<int>(50 + random() % 46) / 100;
  std::vector<Character> text;
  int cost = 0;
  for (;;) {
    const int kind = static_cast<int>(random() % 4);
    const int count = 2 + static_cast<int>(random() % (kind == 3 ? 9 : 12));
    const int field_cost = (kind == 3 ? 4 + 2 * count : count) + 1;
    if (cost + field_cost > filled) break;
    const std::vector<Character>& set = kind == 0 ? r.digits : kind == 1 ? r.capitals : kind == 2 ? r.katakana : r.kanji;
    for (int i = 0; i < count; ++i) text.push_back(pick(set));
    text.push_back(' ');
    cost += field_cost;
  }
  return text;
}

// The text as record bytes of one form, padded with EBCDIC blanks to the record length.
std::string encoded(Form form, const std::vector<Character>& text, int record_length) {
  std::string out;
  if (form == Form::IBM930) {
    iconv_all(converters().to_ibm930, shift_jis_of(text), out);
  } else {
    const std::vector<std::uint8_t> bytes = host_bytes(text, code_of(form));
    out.assign(bytes.begin(), bytes.end());
  }
  out.resize(static_cast<std::size_t>(record_length), static_cast<char>(0x40));
  return out;
}

// The same seed for every form, so that every form holds the same text. The first records are
// checked against iconv on their IBM930 form: a difference would make the comparison unfair.
// The shifts of KEIS and EJSE are wider than SO and SI, so the padding differs: blanks at the
// end are left out of the comparison.
std::string check_against_iconv(Form form, const std::string& record, const std::vector<Character>& text) {
  const std::string ibm930 = encoded(Form::IBM930, text, static_cast<int>(record.size()));
  std::string expected;
  if (!iconv_all(converters().from_ibm930, ibm930, expected)) return "iconv refused a record";
  expected.erase(expected.find_last_not_of(' ') + 1);
  if (form == Form::IBM930) return {};
  std::vector<std::uint8_t> line(record.size() + 2);
  convert_record_text(reinterpret_cast<const std::uint8_t*>(record.data()), static_cast<std::int16_t>(record.size()),
                      line.data(), {.code = code_of(form), .omit_line_end = true});
  if (reinterpret_cast<const char*>(line.data()) != expected) return "the records do not hold the iconv text";
  return {};
}

struct DataSet {
  std::vector<std::uint8_t> bytes;
  std::string error;
};

// Built when first asked for and kept, so that repetitions can be interleaved at random
// (--benchmark_enable_random_interleaving), which spreads a drifting machine speed over all
// benchmarks alike. All thirty take 1.9 GiB. Hostile records are the same bytes in every form
// and hold no text to check.
const DataSet& data_set(Form form, int record_length, Kind kind) {
  static std::map<std::tuple<Form, int, Kind>, DataSet> built;
  DataSet& set = built[{form, record_length, kind}];
  if (!set.bytes.empty()) return set;
  set.bytes.reserve(data_set_bytes);
  std::mt19937 random(static_cast<std::mt19937::result_type>(record_length));
  while (set.bytes.size() + static_cast<std::size_t>(record_length) <= data_set_bytes) {
    if (kind == Kind::hostile) {
      const std::vector<std::uint8_t> record = hostile_record(random, record_length);
      set.bytes.insert(set.bytes.end(), record.begin(), record.end());
      continue;
    }
    const std::vector<Character> text = kind == Kind::office
                                            ? record_text(random, record_length)
                                            : dense_text(random, record_length, dense_repertoire_of_ibm930());
    const std::string record = encoded(form, text, record_length);
    if (set.bytes.size() < 1000u * static_cast<std::size_t>(record_length) && set.error.empty())
      set.error = check_against_iconv(form, record, text);
    set.bytes.insert(set.bytes.end(), record.begin(), record.end());
  }
  return set;
}

void convert_records(benchmark::State& state, Form form, int record_length, Kind kind, bool utf8) {
  const DataSet& records = data_set(form, record_length, kind);
  if (!records.error.empty()) {
    state.SkipWithError(records.error.c_str());
    return;
  }
  const RecordTextForm text_form{.code = code_of(form), .utf8 = utf8};
  std::vector<std::uint8_t> line(line_buffer_size(record_length, text_form));
  for (auto _ : state) {
    for (std::size_t at = 0; at < records.bytes.size(); at += static_cast<std::size_t>(record_length)) {
      convert_record_text(records.bytes.data() + at, static_cast<std::int16_t>(record_length), line.data(), text_form);
      benchmark::DoNotOptimize(line.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * records.bytes.size()));
}

// out[i] = table[in[i]] over every record into a line buffer, as convert_records calls the
// conversion: the speed of a translation that knows no shifts and no kanji.
void table_loop(benchmark::State& state, Form form, int record_length, Kind kind) {
  const DataSet& records = data_set(form, record_length, kind);
  std::vector<std::uint8_t> line(line_buffer_size(record_length, RecordTextForm{}));
  for (auto _ : state) {
    for (std::size_t at = 0; at < records.bytes.size(); at += static_cast<std::size_t>(record_length)) {
      const std::uint8_t* in = records.bytes.data() + at;
      std::uint8_t* out = line.data();
      for (int i = 0; i < record_length; ++i) out[i] = ebcdic_to_jis8[in[i]];
      benchmark::DoNotOptimize(line.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * records.bytes.size()));
}

// A byte that iconv refuses, as hostile records hold them, is passed over and the record goes
// on from the next, as a converter that keeps what it can would do; in the other records a
// refusal would end its call early and flatter iconv.
void iconv_records(benchmark::State& state, int record_length, Kind kind, const char* to) {
  const DataSet& records = data_set(Form::IBM930, record_length, kind);
  if (!records.error.empty()) {
    state.SkipWithError(records.error.c_str());
    return;
  }
  iconv_t converter = iconv_open(to, "IBM930");
  std::vector<char> line(static_cast<std::size_t>(record_length) * 3);
  std::size_t refused = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < records.bytes.size(); at += static_cast<std::size_t>(record_length)) {
      char* in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(records.bytes.data() + at));
      std::size_t in_left = static_cast<std::size_t>(record_length);
      char* out = line.data();
      std::size_t out_left = line.size();
      if (kind == Kind::hostile) iconv(converter, nullptr, nullptr, nullptr, nullptr);  // it may end in kanji
      while (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) && in_left > 0) {
        ++refused;
        ++in;
        --in_left;
      }
      benchmark::DoNotOptimize(out);
    }
    benchmark::ClobberMemory();
  }
  iconv_close(converter);
  if (refused != 0 && kind != Kind::hostile) state.SkipWithError("iconv refused records");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * records.bytes.size()));
}

constexpr std::size_t diskette_bytes = std::size_t{1} << 20;

void detect_records(benchmark::State& state, std::span<const std::uint8_t> records, int record_length) {
  for (auto _ : state) {
    CodeDetection found = detect_kanji_code(records, record_length, RecordTextForm{});
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}

void detect_code(benchmark::State& state, Form form, int record_length) {
  const DataSet& records = data_set(form, record_length, Kind::office);
  const std::size_t whole_records = diskette_bytes / static_cast<std::size_t>(record_length);
  detect_records(state, {records.bytes.data(), whole_records * static_cast<std::size_t>(record_length)}, record_length);
}

// Capitals, digits and blanks: no code reads a shift or lead byte, so all four tie.
void detect_plain(benchmark::State& state) {
  static const std::vector<std::uint8_t> records = [] {
    std::vector<std::uint8_t> record = host_text("10001 CUSTOMER 0001 TOKYO 100-0005", KanjiCode::JEF), all;
    record.resize(80, 0x40);
    while (all.size() + record.size() <= diskette_bytes) all.insert(all.end(), record.begin(), record.end());
    return all;
  }();
  detect_records(state, records, 80);
}

constexpr const char* form_names[] = {"JEF", "KEIS", "EJSE", "INTERNAL"};

// Per record length and kind of records: each code into Shift_JIS and into UTF-8, the table
// loop over each code's records, and iconv into both forms.
void register_benchmarks() {
  for (int record_length : {80, 256}) {
    for (Kind kind : kinds) {
      const std::string suffix = std::to_string(record_length) + kind_suffixes[static_cast<int>(kind)];
      for (int f = 0; f < 4; ++f) {
        const Form form = static_cast<Form>(f);
        const std::string name = std::string(form_names[f]) + "_" + suffix;
        benchmark::RegisterBenchmark(("convert_records/" + name).c_str(), convert_records, form, record_length, kind,
                                     false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("convert_records/" + name + "_utf8").c_str(), convert_records, form,
                                     record_length, kind, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("table_loop/" + name).c_str(), table_loop, form, record_length, kind)
            ->Unit(benchmark::kMillisecond);
        if (kind == Kind::office)
          benchmark::RegisterBenchmark(("detect_code/" + name).c_str(), detect_code, form, record_length)
              ->Unit(benchmark::kMicrosecond);
      }
      benchmark::RegisterBenchmark(("iconv_records/iconv_IBM930_" + suffix).c_str(), iconv_records, record_length,
                                   kind, "SHIFT_JIS")
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("iconv_records/iconv_IBM930_" + suffix + "_utf8").c_str(), iconv_records,
                                   record_length, kind, "UTF-8")
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("detect_code/plain_80", detect_plain)->Unit(benchmark::kMicrosecond);
}

// The console report as usual, and the speeds of every run kept by name for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto speed = run.counters.find("bytes_per_second");
      if (speed != run.counters.end()) speeds_[run.run_name.str()].push_back(speed->second);
    }
  }

  // MB/s of record bytes, and the ratios to the table loop over the same records and to iconv
  // into the same form.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\nsummary: median MB/s of record bytes; x table = against the table loop over the same records, "
           "x iconv = against iconv IBM930 into the same form\n";
    char row[128];
    std::snprintf(row, sizeof row, "%-26s %10s %9s %9s\n", "benchmark", "MB/s", "x table", "x iconv");
    out << row;
    for (const char* length : {"80", "256"}) {
      for (const char* kind : kind_suffixes) {
        for (const char* utf8 : {"", "_utf8"}) {
          const std::string suffix = std::string(length) + kind;
          const double iconv = median("iconv_records/iconv_IBM930_" + suffix + utf8);
          for (const char* form : form_names) {
            const std::string name = std::string(form) + "_" + suffix;
            const double converted = median("convert_records/" + name + utf8);
            const double table = median("table_loop/" + name);
            if (converted == 0) continue;
            std::snprintf(row, sizeof row, "%-26s %10.0f %9.2f %9.2f\n", (name + utf8).c_str(), converted / 1e6,
                          table != 0 ? converted / table : 0.0, iconv != 0 ? converted / iconv : 0.0);
            out << row;
          }
        }
      }
    }
    out << "\ndetection: median MB/s of record bytes over a MiB; x convert = against the Shift_JIS conversion "
           "of the same records; ms = the time it adds to a full diskette (1 MiB)\n";
    std::snprintf(row, sizeof row, "%-18s %10s %9s %9s\n", "benchmark", "MB/s", "x convert", "ms");
    out << row;
    for (const char* length : {"80", "256"}) {
      for (const char* form : form_names) {
        const std::string name = std::string(form) + "_" + length;
        const double detected = median("detect_code/" + name);
        const double converted = median("convert_records/" + name);
        if (detected == 0) continue;
        std::snprintf(row, sizeof row, "%-18s %10.0f %9.2f %9.2f\n", name.c_str(), detected / 1e6,
                      converted != 0 ? detected / converted : 0.0, 1e3 * static_cast<double>(diskette_bytes) / detected);
        out << row;
      }
    }
    if (const double plain = median("detect_code/plain_80"); plain != 0) {
      std::snprintf(row, sizeof row, "%-18s %10.0f %9s %9.2f\n", "plain_80", plain / 1e6, "",
                    1e3 * static_cast<double>(diskette_bytes) / plain);
      out << row;
    }
  }

 private:
  double median(const std::string& name) const {
    const auto found = speeds_.find(name);
    if (found == speeds_.end() || found->second.empty()) return 0;
    std::vector<double> values = found->second;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }

  std::map<std::string, std::vector<double>> speeds_;
};

}  // namespace

int main(int argument_count, char** arguments) {
  benchmark::Initialize(&argument_count, arguments);
  if (benchmark::ReportUnrecognizedArguments(argument_count, arguments)) return 1;
  register_benchmarks();
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
