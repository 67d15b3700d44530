# What tools/run_fuzzers.sh and tools/fuzz_coverage.sh share (sourced by both).

# The seconds to run for, from the first argument, or the usage and exit code 2.
fuzz_seconds() {
  case ${2:-} in
    '' | *[!0-9]*) echo "$1" >&2; exit 2 ;;
  esac
  echo "$2"
}

# The limits every fuzz target runs under, as libFuzzer flags: fuzz_limits SEED_FOLDER.
# - 1 GB of memory and 5 seconds an input. Over ten minutes a sound target grows to 400 MB at
#   most (AddressSanitizer's quarantine of freed memory takes up to 256 MB of it), and no input
#   takes a second; the D88 whose 164 entries point at one track of a million empty sectors took
#   8 GB in 26 s before its reader was bounded. The sector image targets check the bounds
#   themselves (tests/fuzz/image_reader_check.h), which finds such a header in an input of any
#   length.
# - Inputs as long as the target's largest seed (4 KB at least), so that every seed is read
#   whole and mutations of it keep their length: the TD0 seeds of advanced compression must be
#   long enough for the Huffman tree to be rebuilt.
fuzz_limits() {
  largest=$(find "$1" -type f -printf '%s\n' 2>/dev/null | sort -n | tail -n 1)
  [ "${largest:-0}" -ge 4096 ] || largest=4096
  echo "-rss_limit_mb=1024 -timeout=5 -max_len=$largest"
}
