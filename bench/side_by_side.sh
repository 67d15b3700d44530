# Sourced by the benchmark scripts: the commands of a comparison timed in rounds with hyperfine,
# their order turned round from one round to the next, and the median of each over the runs of
# all rounds, so that a machine whose speed drifts weighs on every command alike.
#
# side_by_side RUNS COMMAND...: the median of each command, one per line in the order given, in
# seconds times $scale (1000: milliseconds). The caller sets $work (a scratch folder), $rounds,
# $scale, $flags (hyperfine's options, words without blanks) and $prepare (a command run before
# every run; empty for none).

# hyperfine_round JSON COMMAND...: one round (also where the caller split the commands by
# another IFS).
hyperfine_round() {
  json=$1
  shift
  saved_ifs=$IFS
  IFS=' '
  # shellcheck disable=SC2086
  set -- $flags --runs "$per_round" --export-json "$json" "$@"
  IFS=$saved_ifs
  if [ -n "$prepare" ]; then
    hyperfine --prepare "$prepare" "$@" >/dev/null
  else
    hyperfine "$@" >/dev/null
  fi
}

side_by_side() {
  total=$1
  shift
  per_round=$(( (total + rounds - 1) / rounds ))
  rm -f "$work"/round-*.json
  round=1
  while [ "$round" -le "$rounds" ]; do
    if [ $((round % 2)) -eq 1 ]; then
      hyperfine_round "$work/round-$round.json" "$@"
    else
      reversed=""
      for command in "$@"; do reversed="$command
$reversed"; done
      (IFS='
'; set -f; hyperfine_round "$work/round-$round.json" $reversed)
    fi
    round=$((round + 1))
  done
  python3 - "$work" "$scale" "$@" <<'PY'
import glob, json, statistics, sys
times = {}
for name in sorted(glob.glob(sys.argv[1] + "/round-*.json")):
    for result in json.load(open(name))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
for command in sys.argv[3:]:
    print("%.3f" % (statistics.median(times[command]) * float(sys.argv[2])))
PY
}
