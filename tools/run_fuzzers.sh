#!/bin/sh
# Builds the fuzz targets (the fuzz preset), writes their seeds and runs every target for the
# given number of seconds, all at the same time, each on one core, under the memory, time and
# length limits of tools/fuzz_common.sh. Fails when any target finds an input that crashes it,
# takes too long or too much memory, leaks or breaks one of its checks; the input is kept in
# build-fuzz/artifacts and the target's output in build-fuzz/logs.
#   tools/run_fuzzers.sh SECONDS [TARGET...]
set -eu
cd "$(dirname "$0")/.."

. tools/fuzz_common.sh
seconds=$(fuzz_seconds "usage: tools/run_fuzzers.sh SECONDS [TARGET...]" "${1:-}")
shift
targets=${*:-imd_reader_fuzzer d88_reader_fuzzer edsk_reader_fuzzer raw_reader_fuzzer td0_reader_fuzzer scp_reader_fuzzer hfe_reader_fuzzer kryoflux_reader_fuzzer flux_decoder_fuzzer label_area_fuzzer record_text_fuzzer conversion_fuzzer listing_fuzzer command_line_fuzzer salvage_fuzzer manifest_fuzzer}

cmake --workflow --preset fuzz
work=$PWD/build-fuzz
rm -rf "$work/seeds" "$work/artifacts" "$work/logs"
"$work/fuzzers/write_fuzz_seeds" "$work/seeds"
mkdir -p "$work/artifacts" "$work/logs"

# The corpus of each target grows from run to run in build-fuzz/corpus; the seeds are read too.
pids=""
for target in $targets; do
  mkdir -p "$work/corpus/$target" "$work/seeds/$target"
  "$work/fuzzers/$target" -max_total_time="$seconds" $(fuzz_limits "$work/seeds/$target") -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$target-" "$work/corpus/$target" "$work/seeds/$target" \
    >"$work/logs/$target.log" 2>&1 &
  pids="$pids $!"
done

failed=""
set -- $pids
for target in $targets; do
  if ! wait "$1"; then failed="$failed $target"; fi
  shift
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/logs/$target.log")
  echo "$target: ${runs:-no} runs in $seconds seconds"
done

if [ -n "$failed" ] || [ -n "$(ls -A "$work/artifacts")" ]; then
  for target in $failed; do
    echo "--- $target failed; the end of build-fuzz/logs/$target.log:"
    tail -n 60 "$work/logs/$target.log"
  done
  echo "inputs kept in build-fuzz/artifacts:"
  ls -l "$work/artifacts"
  exit 1
fi
