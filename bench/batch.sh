#!/bin/sh
# A batch of full diskettes timed side by side with its peers, and its peak memory:
#   bench/batch.sh [BUILD_DIR [RESULTS_DIR]]
# 1. 2,000 full 77-cylinder diskettes (build/tools/write_batch_images: every sector format, data
#    sector size and text code, one in ten with a CRC error in its data set and one in 25 with a
#    sector missing, 2 in 100 no exchange diskette or no image, their names repeating from box to
#    box) converted by `tarvexin --batch -j JOBS` against `cp -r` of the same images into the same
#    folder (and against that copy followed by a sync), and by `tarvexin --batch -j 1` against a shell loop of one `tarvexin -i IMAGE` run for
#    each image into a folder of its own;
# 2. the peak memory (GNU time) of those batches, and of batches of 500, 2,000, 8,000 and 32,000
#    small diskettes (3 cylinders), each run again over the output it made (every image done
#    before, the manifest read back), to show what grows with the number of images.
# Every run starts with an empty output folder (hyperfine --prepare). The commands of a
# comparison go in rounds, their order turned round from one round to the next, and the medians
# are taken over the runs of all rounds. JOBS is TARVEXIN_BENCH_JOBS, by default the number of
# processors; TARVEXIN_BENCH_RUNS (default 10) the runs of each command; TARVEXIN_BENCH_IMAGES
# (default 2000) the full diskettes, for a trial of the script. Needs hyperfine, GNU
# time and python3 (Debian: hyperfine time python3). The figures go to RESULTS_DIR (default
# BUILD_DIR/batch_bench) as a Markdown summary. The images and the batches' folders go under
# TMPDIR (a tmpfs there takes the disk out of the comparison).
set -eu
build=$(cd "${1:-build}" && pwd)
results=${2:-$build/batch_bench}
for tool in hyperfine /usr/bin/time python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "batch.sh: $tool is missing" >&2; exit 1; }
done
tarvexin=$build/tarvexin
write_images=$build/tools/write_batch_images
jobs=${TARVEXIN_BENCH_JOBS:-$(nproc)}
runs=${TARVEXIN_BENCH_RUNS:-10}
images=${TARVEXIN_BENCH_IMAGES:-2000}
rounds=2
mkdir -p "$results"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
summary=$results/summary.md

# write COUNT CYLINDERS FOLDER: the images, by up to 8 writers at once.
write() {
  per=$(( ($1 + 7) / 8 ))
  first=0
  while [ "$first" -lt "$1" ]; do
    slice=$per
    [ $((first + slice)) -le "$1" ] || slice=$(($1 - first))
    "$write_images" "$3" "$slice" "$2" "$first" &
    first=$((first + slice))
  done
  wait
}

# Commands timed side by side (bench/side_by_side.sh).
flags=""
scale=1
prepare="rm -rf $work/out; mkdir $work/out; sync"
. "$(dirname "$0")/side_by_side.sh"

ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

write "$images" 77 "$work/in"
bytes=$(du -sb "$work/in" | cut -f1)
# The shell loop: one run for each image, each into a folder of its own (made by mkdir), as a
# batch does it; the images listed beforehand, the loop itself in the shell alone.
find "$work/in" -type f | sort > "$work/images"
cat > "$work/loop.sh" <<LOOP
n=0
while IFS= read -r image; do
  n=\$((n + 1))
  mkdir $work/out/\$n
  $tarvexin -q -i "\$image" 'a:*' $work/out/\$n 2>/dev/null
done < $work/images
exit 0
LOOP

echo "# A batch of $images full diskettes, $(date -u +%Y-%m-%d), $(nproc) processors, -j $jobs, $runs runs of each command in $rounds rounds" > "$summary"
echo >> "$summary"
echo "$bytes bytes of images in $(find "$work/in" -type f | wc -l) files." >> "$summary"
echo >> "$summary"
echo "| comparison | peer s | tarvexin s | peer / tarvexin |" >> "$summary"
echo "|---|---|---|---|" >> "$summary"
# A batch with failed images ends with exit code 1: the runs are timed all the same.
set -- $(side_by_side "$runs" "cp -r $work/in $work/out/copy" "$tarvexin -q --batch=$work/out/batch -j $jobs $work/in || true")
echo "| cp -r against --batch -j $jobs | $1 | $2 | $(ratio "$1" "$2") |" >> "$summary"
# The batch's files are on the disk when its line is written; cp's only once the system writes
# them back: the same copy with a sync at its end.
set -- $(side_by_side "$runs" "cp -r $work/in $work/out/copy && sync" "$tarvexin -q --batch=$work/out/batch -j $jobs $work/in || true")
echo "| cp -r and sync against --batch -j $jobs | $1 | $2 | $(ratio "$1" "$2") |" >> "$summary"
set -- $(side_by_side "$runs" "sh $work/loop.sh" "$tarvexin -q --batch=$work/out/batch -j 1 $work/in || true")
echo "| a shell loop of one run an image against --batch -j 1 | $1 | $2 | $(ratio "$1" "$2") |" >> "$summary"

echo >> "$summary"
echo "## Peak memory (maximum resident set, KB)" >> "$summary"
echo "| batch | -j 1 | -j $jobs | run again, -j 1 |" >> "$summary"
echo "|---|---|---|---|" >> "$summary"
# peaks FOLDER: the peak of a batch of its images with -j 1 and with -j JOBS, and of a run again
# of the second, as a table's cells.
peaks() {
  rm -rf "$work/out"
  one=$(peak "$tarvexin" -q --batch="$work/out" -j 1 "$1")
  rm -rf "$work/out"
  many=$(peak "$tarvexin" -q --batch="$work/out" -j "$jobs" "$1")
  again=$(peak "$tarvexin" -q --batch="$work/out" -j 1 "$1")
  echo "$one | $many | $again"
}
echo "| $images full diskettes | $(peaks "$work/in") |" >> "$summary"
rm -rf "$work/in"
for count in 500 2000 8000 32000; do
  rm -rf "$work/small"
  write "$count" 3 "$work/small"
  echo "| $count diskettes of 3 cylinders | $(peaks "$work/small") |" >> "$summary"
done
cat "$summary"
