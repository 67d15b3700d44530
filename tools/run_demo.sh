#!/bin/sh
# The main job for a new user: write the sample diskette, convert each of its data sets with its
# kanji code into a folder, and show what came out.
#   run_demo.sh TARVEXIN WRITE_SAMPLE_IMAGE DEMO_FOLDER
set -eu
tarvexin=$1 write_sample_image=$2 folder=$3

rm -rf "$folder"
mkdir -p "$folder/out"
"$write_sample_image" imd sample 256 "$folder/sample.imd"
echo "The sample diskette: $folder/sample.imd"

export TARVEXIN_A="$folder/sample.imd" TARVEXIN_B="$folder/out"
for run in "jef* /KC=JEF" "keis* /KC=KEIS" "ejse* /KC=EJSE" "int* /KC=INTERNAL" "bin* /KC=BINARY"; do
  set -- $run
  echo
  echo "\$ TARVEXIN_A=sample.imd TARVEXIN_B=out tarvexin a:$1 b: $2"
  "$tarvexin" "a:$1" b: "$2"
done

echo
echo "The files, dated from their labels:"
ls -l --time-style=long-iso "$folder/out"
echo
echo "The first lines of JEFTEXT (Shift_JIS with CR LF), read through iconv:"
head -n 3 "$folder/out/JEFTEXT" | iconv -f CP932 -t UTF-8 | tr -d '\r'
