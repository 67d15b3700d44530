#!/bin/sh
# Whole runs of the converter, timed side by side with starting a trivial C++ program:
#   bench/whole_runs.sh [BUILD_DIR [RESULTS_DIR]]
# 1. a full 77-cylinder diskette in each data sector size and image format;
# 2. the cost as the diskette grows from 1 to 99 cylinders (a plot, with gnuplot);
# 3. a batch of 500 diskettes, one process each;
# 4. peak memory;
# 5. a full 77-cylinder diskette as a clean 3-revolution SCP capture, against cp of the SCP file
#    into the destination.
# Needs hyperfine, gnuplot and GNU time (Debian: hyperfine gnuplot-nox time). The figures go
# to RESULTS_DIR (default BUILD_DIR/whole_runs) as a Markdown summary, CSV and a PNG plot.
set -eu
build=$(cd "${1:-build}" && pwd)
results=${2:-$build/whole_runs}
for tool in hyperfine gnuplot /usr/bin/time python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "whole_runs.sh: $tool is missing" >&2; exit 1; }
done
tarvexin=$build/tarvexin
write_image=$build/tools/write_sample_image
trivial=$build/bench/trivial_program
runs=${TARVEXIN_BENCH_RUNS:-200}
mkdir -p "$results"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
export TARVEXIN_B="$work/out" TARVEXIN_CONSOLE=sjis
summary=$results/summary.md

# The median of each command of a hyperfine JSON export, in milliseconds, one per line.
medians() {
  python3 -c 'import json,sys; [print("%.3f" % (r["median"] * 1000)) for r in json.load(open(sys.argv[1]))["results"]]' "$1"
}

echo "# Whole runs, $(date -u +%Y-%m-%d), $(nproc) cores" > "$summary"

echo "## A full 77-cylinder diskette (median of $runs runs, ms; ratio to the trivial program)" >> "$summary"
echo "| data sectors | format | trivial | tarvexin | ratio |" >> "$summary"
echo "|---|---|---|---|---|" >> "$summary"
for size in 256 512 1024; do
  for format in imd d88 raw; do
    image=$work/full-$size.$format
    "$write_image" "$format" full "$size" "$image"
    TARVEXIN_A=$image hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/run.json" \
      "$trivial" "$tarvexin a:* b:" >/dev/null
    set -- $(medians "$work/run.json")
    echo "| $size | $format | $1 | $2 | $(python3 -c "print('%.2f' % ($2 / $1))") |" >> "$summary"
  done
done

echo >> "$summary"
echo "## Where the time goes: the full 256-byte IMD diskette (median of $runs runs, ms)" >> "$summary"
echo "| command | median | ratio to trivial |" >> "$summary"
echo "|---|---|---|" >> "$summary"
image=$work/full-256.imd
TARVEXIN_A=$image hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/run.json" \
  "$trivial" "cp $image $work/out/COPY" "$tarvexin a:nomatch b:" "$tarvexin a:* b: /KC=BINARY" "$tarvexin a:* b:" \
  >/dev/null
set -- $(medians "$work/run.json")
trivial_ms=$1
for what in "trivial C++ program" "cp of the image into the destination" "tarvexin a:nomatch b: (the image and its labels read, nothing converted)" \
            "tarvexin a:* b: /KC=BINARY (records copied)" "tarvexin a:* b: (JEF text)"; do
  echo "| $what | $1 | $(python3 -c "print('%.2f' % ($1 / $trivial_ms))") |" >> "$summary"
  shift
done
rm -f "$work/out/COPY"

echo >> "$summary"
echo "## Cost against the size of the diskette (256-byte sectors, IMD)" >> "$summary"
echo "cylinders,trivial_ms,tarvexin_ms,data_bytes" > "$results/cylinders.csv"
for cylinders in 1 2 5 10 15 20 25 30 35 40 45 50 55 60 65 70 77 85 92 99; do
  image=$work/cylinders-$cylinders.imd
  "$write_image" imd full 256 "$image" "$cylinders"
  TARVEXIN_A=$image hyperfine -N --warmup 10 --runs $((runs / 2)) --export-json "$work/run.json" \
    "$trivial" "$tarvexin a:* b:" >/dev/null
  set -- $(medians "$work/run.json")
  echo "$cylinders,$1,$2,$(( (cylinders - 1) * 52 * 256 ))" >> "$results/cylinders.csv"
done
python3 - "$results/cylinders.csv" >> "$summary" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
x = [float(r["data_bytes"]) / 1e6 for r in rows]
y = [float(r["tarvexin_ms"]) for r in rows]
n = len(x); mx = sum(x) / n; my = sum(y) / n
slope = sum((a - mx) * (b - my) for a, b in zip(x, y)) / sum((a - mx) ** 2 for a in x)
fit = [my + slope * (a - mx) for a in x]
r2 = 1 - sum((b - f) ** 2 for b, f in zip(y, fit)) / sum((b - my) ** 2 for b in y)
print("| cylinders | data MB | tarvexin ms | trivial ms |")
print("|---|---|---|---|")
for r, a in zip(rows, x):
    print("| %s | %.2f | %s | %s |" % (r["cylinders"], a, r["tarvexin_ms"], r["trivial_ms"]))
print()
print("Least squares: %.3f ms + %.3f ms per MB of data, r^2 = %.4f" % (my - slope * mx, slope, r2))
PY
gnuplot <<PLOT
set terminal pngcairo size 800,500
set output "$results/cylinders.png"
set datafile separator ","
set key top left
set xlabel "cylinders on the diskette (256-byte sectors)"
set ylabel "wall time per run, median (ms)"
set yrange [0:*]
plot "$results/cylinders.csv" using 1:3 with linespoints title "tarvexin a:* b:", \
     "$results/cylinders.csv" using 1:2 with linespoints title "trivial C++ program"
PLOT

echo >> "$summary"
echo "## A batch of 500 diskettes, one process each (seconds, 3 runs, median)" >> "$summary"
image=$work/full-256.imd
TARVEXIN_A=$image hyperfine --warmup 1 --runs 3 --export-json "$work/run.json" \
  "i=0; while [ \$i -lt 500 ]; do $trivial; i=\$((i+1)); done" \
  "i=0; while [ \$i -lt 500 ]; do $tarvexin 'a:*' b: 2>/dev/null; i=\$((i+1)); done" >/dev/null
set -- $(medians "$work/run.json")
echo "| 500 x trivial | 500 x tarvexin (77 cylinders each) |" >> "$summary"
echo "|---|---|" >> "$summary"
echo "| $(python3 -c "print('%.2f' % ($1 / 1000))") | $(python3 -c "print('%.2f' % ($2 / 1000))") |" >> "$summary"

echo >> "$summary"
echo "## A full 77-cylinder diskette as a 3-revolution SCP capture against cp of the SCP file into the destination (median of $runs runs, ms)" >> "$summary"
echo "| data sectors | SCP bytes | cp | tarvexin | ratio |" >> "$summary"
echo "|---|---|---|---|---|" >> "$summary"
for size in 256 512 1024; do
  image=$work/full-$size.scp
  "$write_image" scp full "$size" "$image"
  TARVEXIN_A=$image hyperfine -N --warmup 5 --runs "$runs" --export-json "$work/run.json" \
    "cp $image $work/out/COPY" "$tarvexin a:* b:" >/dev/null
  set -- $(medians "$work/run.json")
  echo "| $size | $(wc -c < "$image") | $1 | $2 | $(python3 -c "print('%.2f' % ($2 / $1))") |" >> "$summary"
  rm -f "$work/out/COPY"
done

echo >> "$summary"
echo "## Peak memory (maximum resident set, KB)" >> "$summary"
echo "| run | peak |" >> "$summary"
echo "|---|---|" >> "$summary"
echo "| trivial program | $(/usr/bin/time -f %M "$trivial" 2>&1 >/dev/null) |" >> "$summary"
for size in 256 512 1024; do
  for format in imd d88 raw scp; do
    peak=$(TARVEXIN_A=$work/full-$size.$format /usr/bin/time -f %M "$tarvexin" 'a:*' b: 2>&1 >/dev/null | tail -n 1)
    echo "| full $size $format | $peak |" >> "$summary"
  done
done
cat "$summary"
echo "plot: $results/cylinders.png"
