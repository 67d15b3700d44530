#!/bin/sh
# Builds the fuzz targets with clang source coverage (build-coverage), writes their seeds, runs
# every target for the given number of seconds from its seeds alone (a fresh corpus, all targets
# at the same time, each on one core, with the limits of tools/run_fuzzers.sh) and prints the
# line and branch coverage of the files each target is for, as a Markdown table.
#   tools/fuzz_coverage.sh SECONDS [TARGET...]
set -eu
cd "$(dirname "$0")/.."

. tools/fuzz_common.sh
seconds=$(fuzz_seconds "usage: tools/fuzz_coverage.sh SECONDS [TARGET...]" "${1:-}")
shift

# The files each target is for: those it is the only target to reach through their entry points,
# and the decoder's tracks, whose overlap check of the readers' regions only the SCP and HFE
# readers call.
files_of() {
  case $1 in
    imd_reader_fuzzer) echo images/imd_image.cpp ;;
    d88_reader_fuzzer) echo images/d88_image.cpp ;;
    edsk_reader_fuzzer) echo images/edsk_image.cpp ;;
    raw_reader_fuzzer) echo images/raw_image.cpp ;;
    td0_reader_fuzzer) echo images/td0_image.cpp images/teledisk_compression.cpp images/teledisk_data_blocks.cpp ;;
    scp_reader_fuzzer) echo images/scp_image.cpp images/flux_track.cpp ;;
    hfe_reader_fuzzer) echo images/hfe_image.cpp images/flux_track.cpp ;;
    kryoflux_reader_fuzzer) echo images/kryoflux_image.cpp ;;
    flux_decoder_fuzzer) echo images/flux_clock.cpp images/flux_fields.cpp images/flux_track.cpp images/flux_cells.h ;;
    label_area_fuzzer) echo labels/label_area.cpp convert/data_set_label.cpp ;;
    record_text_fuzzer) echo convert/record_text.cpp convert/record_text_avx512.cpp ;;
    conversion_fuzzer) echo convert/data_set_transfer.cpp labels/directory_scan.cpp ;;
    listing_fuzzer) echo driver/listing_output.cpp driver/description_output.cpp library/listing.cpp library/description.cpp library/sector_map.cpp driver/report_page.cpp convert/code_detection.cpp labels/diskette_type.cpp diskette/merged_diskette.cpp ;;
    command_line_fuzzer) echo driver/command_line.cpp driver/extensions.cpp driver/destination.cpp ;;
    manifest_fuzzer) echo driver/manifest.cpp driver/json_reading.cpp platform/line_file.cpp ;;
    salvage_fuzzer) echo diskette/drive.cpp driver/damage_report.cpp ;;
    *) echo "no files are named for $1" >&2; exit 2 ;;
  esac
}
all_targets="imd_reader_fuzzer d88_reader_fuzzer edsk_reader_fuzzer raw_reader_fuzzer td0_reader_fuzzer scp_reader_fuzzer hfe_reader_fuzzer kryoflux_reader_fuzzer flux_decoder_fuzzer label_area_fuzzer record_text_fuzzer conversion_fuzzer listing_fuzzer command_line_fuzzer salvage_fuzzer manifest_fuzzer"
targets=${*:-$all_targets}
for target in $targets; do files_of "$target" >/dev/null; done

work=$PWD/build-coverage
coverage="-fprofile-instr-generate -fcoverage-mapping"
# What the build and the seed writer run counts for nothing.
export LLVM_PROFILE_FILE="$work/other.profraw"
cmake -S . -B "$work" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTARVEXIN_WARNINGS_AS_ERRORS=ON \
  -DTARVEXIN_BUILD_TESTS=OFF -DTARVEXIN_BUILD_BENCHMARKS=OFF -DTARVEXIN_BUILD_FUZZERS=ON \
  -DCMAKE_CXX_FLAGS="$coverage" -DCMAKE_EXE_LINKER_FLAGS="$coverage" >/dev/null
cmake --build "$work" -j 8 >/dev/null
rm -rf "$work/seeds" "$work/runs"
"$work/fuzzers/write_fuzz_seeds" "$work/seeds"

pids=""
ran=""
for target in $targets; do
  if [ ! -x "$work/fuzzers/$target" ]; then
    echo "$target: not built, left out" >&2
    continue
  fi
  run=$work/runs/$target
  mkdir -p "$run/corpus" "$work/seeds/$target"
  LLVM_PROFILE_FILE="$run/%p.profraw" "$work/fuzzers/$target" -max_total_time="$seconds" $(fuzz_limits "$work/seeds/$target") \
    -print_final_stats=1 -artifact_prefix="$run/" "$run/corpus" "$work/seeds/$target" >"$run/log" 2>&1 &
  pids="$pids $!"
  ran="$ran $target"
done
set -- $pids
for target in $ran; do
  wait "$1" || echo "$target stopped on an input it failed on: see build-coverage/runs/$target" >&2
  shift
done

# The file's row of llvm-cov's report: lines and branches are the last but two and the last three
# columns (regions, functions, lines and branches each as count, missed and cover). A header is
# compiled through its layer's include tree (build-coverage/layers/LAYER/...), and named so; a file
# the target never compiled has no row (a report filtered by a file it lacks is of every file).
echo "| target | file | lines | branches |"
echo "| --- | --- | --- | --- |"
for target in $ran; do
  run=$work/runs/$target
  llvm-profdata-14 merge -sparse "$run"/*.profraw -o "$run/merged.profdata"
  for file in $(files_of "$target"); do
    llvm-cov-14 report "$work/fuzzers/$target" -instr-profile="$run/merged.profdata" |
      awk -v target="$target" -v file="$file" '
        $1 == file || $1 ~ ("(^|/)layers/[^/]+/" file "$") {
          printf "| %s | %s | %s of %d | %s of %d |\n", target, file, $(NF-3), $(NF-5), $NF, $(NF-2); found = 1 }
        END { if (!found) printf "| %s | %s | not compiled | not compiled |\n", target, file }'
  done
done

# The decoder's files under every target that decodes flux, their profiles merged: each line and
# branch counted once, whichever target and whichever instantiation of a template ran it
# (tools/merged_coverage.py), where llvm-cov's report counts a template once an instantiation.
decoders=""
for target in $ran; do
  case $target in
    flux_decoder_fuzzer | scp_reader_fuzzer | hfe_reader_fuzzer | kryoflux_reader_fuzzer) decoders="$decoders $target" ;;
  esac
done
if [ -n "$decoders" ]; then
  merged=$work/runs/decoders.profdata
  llvm-profdata-14 merge -sparse $(for target in $decoders; do echo "$work/runs/$target/merged.profdata"; done) -o "$merged"
  objects=$(for target in $decoders; do echo "$work/fuzzers/$target"; done)
  for file in images/flux_track.cpp images/flux_cells.h images/flux_clock.cpp images/flux_fields.cpp; do
    echo "| $(echo $decoders | sed 's/ / + /g') | $file | $(tools/merged_coverage.py "$merged" "$file" $objects) |"
  done
fi
