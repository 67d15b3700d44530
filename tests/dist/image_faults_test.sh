#!/bin/bash
# Every fault text of the image readers (a "..."_text of images/) has its English in
# driver/image_faults.cpp, in plain ASCII, and the Japanese catalog gives that English back as
# the reader's own text.
#   image_faults_test.sh PROJECT_SOURCE_DIR BUILT_CATALOGS TEST_LOCALES
set -u
cd "$1"
catalogs=$2
locales=$3
failures=0
table=$(grep -oE '\{"[^"]+", *english\("[^"]+"\)\}' driver/image_faults.cpp)
# The pairs of the table, joined again where a line break splits one.
table+=$'\n'$(tr -d '\n' <driver/image_faults.cpp | grep -oE '\{"[^"]+", +english\("[^"]+"\)\}')

while IFS= read -r text; do
  grep -qF "{\"$text\"," <<<"$table" || { echo "FAIL: no English for the reader's fault \"$text\""; failures=$((failures + 1)); }
done < <(grep -ohE '"[^"]*"_text' images/*.cpp images/*.h | sed -E 's/^"(.*)"_text$/\1/' | sort -u)

while IFS= read -r pair; do
  [[ -z $pair ]] && continue
  system=$(sed -E 's/^\{"([^"]+)", *english\("([^"]+)"\)\}$/\1/' <<<"$pair")
  words=$(sed -E 's/^\{"([^"]+)", *english\("([^"]+)"\)\}$/\2/' <<<"$pair")
  if LC_ALL=C grep -q '[^ -~]' <<<"$words"; then
    echo "FAIL: the English of \"$system\" is not plain ASCII: $words"
    failures=$((failures + 1))
  fi
  japanese=$(LOCPATH=$locales LC_ALL=ja_JP.UTF-8 LANGUAGE=ja TEXTDOMAINDIR=$catalogs gettext -d tarvexin "$words")
  if [[ $japanese != "$system" ]]; then
    echo "FAIL: the catalog gives \"$words\" as \"$japanese\", not \"$system\""
    failures=$((failures + 1))
  fi
done < <(sort -u <<<"$table")

if ((failures > 0)); then exit 1; fi
echo "every fault text of the image readers has its English, and the catalog its Japanese"
