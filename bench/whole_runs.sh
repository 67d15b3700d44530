#!/bin/sh
# Whole runs of the converter, timed side by side with a copy of the same image into the same
# destination (cp IMAGE DEST/x) and with starting a trivial C++ program:
#   bench/whole_runs.sh [BUILD_DIR [RESULTS_DIR]]
# 1. a full 77-cylinder diskette in each image format (TD0 with either compression), data sector
#    size and code, with the page faults of the conversion and of the copy;
# 2. the same of dense and of hostile 128-byte records (write_sample_image dense and hostile);
# 3. where the time goes on one of them;
# 4. the cost as the diskette grows from 1 to 99 cylinders (a plot, with gnuplot);
# 5. a batch of 500 diskettes, one process each;
# 6. a full 77-cylinder diskette as a clean 3-revolution SCP capture, against cp of the SCP file;
# 7. AUTO against the right code given (both on the Linux command line, which --code makes the run);
# 8. peak memory.
# Every command starts without a shell (hyperfine -N). The runs of a comparison go in rounds,
# the commands' order turned round from one round to the next, and the medians are taken over
# the times of all rounds: a machine whose speed drifts weighs on every command alike.
# Needs hyperfine, gnuplot and GNU time (Debian: hyperfine gnuplot-nox time). The figures go to
# RESULTS_DIR (default BUILD_DIR/whole_runs) as a Markdown summary, CSV and a PNG plot.
# TARVEXIN_BENCH_RUNS (default 200) is the number of runs of each command in a comparison;
# TARVEXIN_BENCH_PARTS (default all of them) names the parts to run, of: full records time
# cylinders batch scp auto memory; TARVEXIN_BENCH_FORMATS (default all of them) the image formats
# of parts 1, 2 and 8, of: imd d88 raw td0 td0-advanced edsk.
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
parts=${TARVEXIN_BENCH_PARTS:-full records time cylinders batch scp auto memory}
rounds=5
formats=${TARVEXIN_BENCH_FORMATS:-imd d88 raw td0 td0-advanced edsk}
mkdir -p "$results"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
export TARVEXIN_B="$work/out" TARVEXIN_CONSOLE=sjis
summary=$results/summary.md

# Commands timed side by side (bench/side_by_side.sh).
flags="-N --warmup 5"
scale=1000
prepare=""
. "$(dirname "$0")/side_by_side.sh"

ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }

wanted() { case " $parts " in *" $1 "*) return 0 ;; esac; return 1; }

# The image of a full diskette of CONTENTS in CODE, written when first asked for. Hostile
# records are the same in every code.
image_of() {
  contents=$1 size=$2 format=$3 code=$4
  [ "$contents" = hostile ] && code=JEF
  image=$work/$contents-$size-$code.$format
  [ -f "$image" ] || "$write_image" "$format" "$contents" "$size" "$image" 77 "$code"
  echo "$image"
}

# The median number of minor page faults of a command over 5 runs (GNU time).
page_faults() {
  for i in 1 2 3 4 5; do /usr/bin/time -f %R "$@" 2>&1 >/dev/null | tail -n 1; done | sort -n | sed -n 3p
}

echo "# Whole runs, $(date -u +%Y-%m-%d), $(nproc) cores, $runs runs of each command in $rounds rounds" > "$summary"

if wanted full; then
echo "## A full 77-cylinder diskette against cp of its image into the same folder (medians, ms)" >> "$summary"
echo "| data sectors | format | code | cp | tarvexin | x cp | trivial | x trivial | page faults cp | page faults tarvexin |" >> "$summary"
echo "|---|---|---|---|---|---|---|---|---|---|" >> "$summary"
for size in 256 512 1024; do
  for format in $formats; do
    for code in JEF KEIS EJSE INTERNAL BINARY; do
      if [ "$code" = BINARY ]; then image=$(image_of full "$size" "$format" JEF); else image=$(image_of full "$size" "$format" "$code"); fi
      export TARVEXIN_A="$image"
      set -- $(side_by_side "$runs" "cp $image $work/out/x" "$tarvexin a:* b: /KC=$code" "$trivial")
      faults_cp=$(page_faults cp "$image" "$work/out/x")
      faults=$(page_faults "$tarvexin" 'a:*' b: "/KC=$code")
      echo "| $size | $format | $code | $1 | $2 | $(ratio "$2" "$1") | $3 | $(ratio "$2" "$3") | $faults_cp | $faults |" >> "$summary"
      rm -f "$work"/out/*
    done
  done
done
echo >> "$summary"
fi

if wanted records; then
echo "## Full 77-cylinder diskettes of dense and of hostile 128-byte records against cp of the image (medians, ms)" >> "$summary"
echo "| records | data sectors | format | code | cp | tarvexin | x cp | page faults cp | page faults tarvexin |" >> "$summary"
echo "|---|---|---|---|---|---|---|---|---|" >> "$summary"
for contents in dense hostile; do
  for size in 256 512 1024; do
    for format in $formats; do
      for code in JEF KEIS EJSE INTERNAL; do
        image=$(image_of "$contents" "$size" "$format" "$code")
        export TARVEXIN_A="$image"
        set -- $(side_by_side "$runs" "cp $image $work/out/x" "$tarvexin a:* b: /KC=$code")
        faults_cp=$(page_faults cp "$image" "$work/out/x")
        faults=$(page_faults "$tarvexin" 'a:*' b: "/KC=$code")
        echo "| $contents | $size | $format | $code | $1 | $2 | $(ratio "$2" "$1") | $faults_cp | $faults |" >> "$summary"
        rm -f "$work"/out/*
      done
    done
  done
done
echo >> "$summary"
fi

if wanted time; then
echo "## Where the time goes: the full 256-byte IMD diskette in JEF (medians, ms)" >> "$summary"
echo "| command | median | x cp | x trivial |" >> "$summary"
echo "|---|---|---|---|" >> "$summary"
image=$(image_of full 256 imd JEF)
export TARVEXIN_A="$image"
set -- $(side_by_side "$runs" "$trivial" "cp $image $work/out/x" "$tarvexin a:nomatch b:" \
  "$tarvexin a:* b: /KC=BINARY" "$tarvexin a:* b:")
trivial_ms=$1
cp_ms=$2
for what in "trivial C++ program" "cp of the image into the destination" "tarvexin a:nomatch b: (the image and its labels read, nothing converted)" \
            "tarvexin a:* b: /KC=BINARY (records copied)" "tarvexin a:* b: (JEF text)"; do
  echo "| $what | $1 | $(ratio "$1" "$cp_ms") | $(ratio "$1" "$trivial_ms") |" >> "$summary"
  shift
done
rm -f "$work"/out/*
echo >> "$summary"
fi

if wanted cylinders; then
echo "## Cost against the size of the diskette (256-byte sectors, IMD, JEF)" >> "$summary"
echo "cylinders,trivial_ms,tarvexin_ms,cp_ms,data_bytes" > "$results/cylinders.csv"
for cylinders in 1 2 5 10 15 20 25 30 35 40 45 50 55 60 65 70 77 85 92 99; do
  image=$work/cylinders-$cylinders.imd
  "$write_image" imd full 256 "$image" "$cylinders"
  export TARVEXIN_A="$image"
  set -- $(side_by_side $((runs / 2)) "$trivial" "$tarvexin a:* b:" "cp $image $work/out/x")
  echo "$cylinders,$1,$2,$3,$(( (cylinders - 1) * 52 * 256 ))" >> "$results/cylinders.csv"
  rm -f "$work"/out/*
done
python3 - "$results/cylinders.csv" >> "$summary" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
x = [float(r["data_bytes"]) / 1e6 for r in rows]
def fit(column):
    y = [float(r[column]) for r in rows]
    n = len(x); mx = sum(x) / n; my = sum(y) / n
    slope = sum((a - mx) * (b - my) for a, b in zip(x, y)) / sum((a - mx) ** 2 for a in x)
    line = [my + slope * (a - mx) for a in x]
    r2 = 1 - sum((b - f) ** 2 for b, f in zip(y, line)) / sum((b - my) ** 2 for b in y)
    return my - slope * mx, slope, r2
print("| cylinders | data MB | tarvexin ms | cp ms | trivial ms |")
print("|---|---|---|---|---|")
for r, a in zip(rows, x):
    print("| %s | %.2f | %s | %s | %s |" % (r["cylinders"], a, r["tarvexin_ms"], r["cp_ms"], r["trivial_ms"]))
print()
for column, name in (("tarvexin_ms", "tarvexin"), ("cp_ms", "cp")):
    print("Least squares, %s: %.3f ms + %.3f ms per MB of data, r^2 = %.4f" % ((name,) + fit(column)))
    print()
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
     "$results/cylinders.csv" using 1:4 with linespoints title "cp of the image", \
     "$results/cylinders.csv" using 1:2 with linespoints title "trivial C++ program"
PLOT

echo >> "$summary"
fi

if wanted batch; then
echo "## A batch of 500 diskettes, one process each (seconds, 3 runs, median)" >> "$summary"
image=$(image_of full 256 imd JEF)
export TARVEXIN_A="$image"
hyperfine --warmup 1 --runs 3 --export-json "$work/run.json" \
  "i=0; while [ \$i -lt 500 ]; do $trivial; i=\$((i+1)); done" \
  "i=0; while [ \$i -lt 500 ]; do cp $image $work/out/x; i=\$((i+1)); done" \
  "i=0; while [ \$i -lt 500 ]; do $tarvexin 'a:*' b: 2>/dev/null; i=\$((i+1)); done" >/dev/null
set -- $(python3 -c 'import json,sys; [print("%.2f" % r["median"]) for r in json.load(open(sys.argv[1]))["results"]]' "$work/run.json")
echo "| 500 x trivial | 500 x cp | 500 x tarvexin (77 cylinders each) |" >> "$summary"
echo "|---|---|---|" >> "$summary"
echo "| $1 | $2 | $3 |" >> "$summary"
rm -f "$work"/out/*

echo >> "$summary"
fi

if wanted scp; then
echo "## A full 77-cylinder diskette as a 3-revolution SCP capture against cp of the SCP file into the destination (medians, ms)" >> "$summary"
echo "| data sectors | SCP bytes | cp | tarvexin | x cp | page faults cp | page faults tarvexin |" >> "$summary"
echo "|---|---|---|---|---|---|---|" >> "$summary"
for size in 256 512 1024; do
  image=$(image_of full "$size" scp JEF)
  export TARVEXIN_A="$image"
  set -- $(side_by_side $((runs / 4)) "cp $image $work/out/x" "$tarvexin a:* b:")
  faults_cp=$(page_faults cp "$image" "$work/out/x")
  faults=$(page_faults "$tarvexin" 'a:*' b:)
  echo "| $size | $(wc -c < "$image") | $1 | $2 | $(ratio "$2" "$1") | $faults_cp | $faults |" >> "$summary"
  rm -f "$work"/out/*
done

echo >> "$summary"
fi

if wanted auto; then
echo "## AUTO against the right code given: the full diskette in each code and the sample diskette (IMD, 256-byte sectors, medians, ms)" >> "$summary"
echo "| diskette | code given | AUTO | x given |" >> "$summary"
echo "|---|---|---|---|" >> "$summary"
for code in JEF KEIS EJSE INTERNAL; do
  image=$work/auto-$code.imd
  "$write_image" imd full 256 "$image" 77 "$code"
  export TARVEXIN_A="$image"
  set -- $(side_by_side $((runs / 2)) "$tarvexin --code=$code a:* b:" "$tarvexin --code=AUTO a:* b:")
  echo "| full, $code | $1 | $2 | $(ratio "$2" "$1") |" >> "$summary"
  rm -f "$work"/out/*
done
"$write_image" imd sample 256 "$work/auto-sample.imd"
export TARVEXIN_A="$work/auto-sample.imd"
set -- $(side_by_side $((runs / 2)) "$tarvexin --code=JEF a:jef* b:" "$tarvexin --code=AUTO a:jef* b:")
echo "| sample, JEFTEXT | $1 | $2 | $(ratio "$2" "$1") |" >> "$summary"
rm -f "$work"/out/*

fi

echo >> "$summary"
if wanted memory; then
echo "## Peak memory (maximum resident set, KB)" >> "$summary"
echo "| run | full, JEF | dense, JEF | hostile, JEF |" >> "$summary"
echo "|---|---|---|---|" >> "$summary"
echo "| trivial program | $(/usr/bin/time -f %M "$trivial" 2>&1 >/dev/null) | | |" >> "$summary"
peak_of() {
  export TARVEXIN_A="$1"
  /usr/bin/time -f %M "$tarvexin" 'a:*' b: 2>&1 >/dev/null | tail -n 1
  rm -f "$work"/out/*
}
for size in 256 512 1024; do
  for format in $formats; do
    echo "| $size $format | $(peak_of "$(image_of full "$size" "$format" JEF)") | $(peak_of "$(image_of dense "$size" "$format" JEF)") | $(peak_of "$(image_of hostile "$size" "$format" JEF)") |" >> "$summary"
  done
  echo "| $size scp | $(peak_of "$(image_of full "$size" scp JEF)") | | |" >> "$summary"
done
fi
cat "$summary"
if wanted cylinders; then echo "plot: $results/cylinders.png"; fi
