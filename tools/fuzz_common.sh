# What tools/run_fuzzers.sh and tools/fuzz_coverage.sh share (sourced by both).

# The seconds to run for, from the first argument, or the usage and exit code 2.
fuzz_seconds() {
  case ${2:-} in
    '' | *[!0-9]*) echo "$1" >&2; exit 2 ;;
  esac
  echo "$2"
}

# The limits every fuzz target runs under, as libFuzzer flags: fuzz_limits SEED_FOLDER.
# - 512 MB of memory and 5 seconds an input. A sound read of the largest input stays under 150 MB
#   and a second; a D88 of the input cap whose 164 entries point at one track of 65,000 empty
#   sectors, had the reader taken it, would hold 10 million sectors (500 MB) and take longer.
# - Inputs as long as the target's largest seed (4 KB at least), so that every seed is read
#   whole and mutations of it keep their length: the TD0 seeds of advanced compression must be
#   long enough for the Huffman tree to be rebuilt.
fuzz_limits() {
  largest=$(find "$1" -type f -printf '%s\n' 2>/dev/null | sort -n | tail -n 1)
  [ "${largest:-0}" -ge 4096 ] || largest=4096
  echo "-rss_limit_mb=512 -timeout=5 -max_len=$largest"
}
