#!/bin/bash
# The bash completion offers what a user types: options, /KC= codes, images first after -i, and
# directories for the destination; it never offers drive letters.
#   completion_test.sh COMPLETION_SCRIPT
set -u
source "$1"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
touch zeta.imd alpha.txt track00.0.raw disk.TD0 page.html map.SVG
mkdir out

failures=0
# Completes the words of a command line whose last word is being typed; prints the offers.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _tarvexin
  ((${#COMPREPLY[@]} > 0)) && printf '%s\n' "${COMPREPLY[@]}"
}
expect() {
  local what=$1 wanted=$2
  shift 2
  local got
  got=$(offers "$@" | tr '\n' ' ')
  if [[ $got != "$wanted" ]]; then
    echo "FAIL: $what: offered '$got', wanted '$wanted'"
    failures=$((failures + 1))
  fi
}

expect "long options" "--image= " tarvexin --i
expect "every long option" "--image= --list --json --utf8 --quiet --no-clobber --export --code= --salvage --damage-report= --report= --batch= --jobs= --force --sort-manifest --help --version -- " tarvexin --
# Bash breaks words at '=' (COMP_WORDBREAKS): the offer replaces the piece after it.
expect "the codes after --code=" "KEIS " tarvexin --code = K
expect "AUTO after --code=" "AUTO " tarvexin --code = A
expect "every code right after --code=" "=AUTO =JEF =KEIS =EJSE =INTERNAL =BINARY " tarvexin --code =
expect "a /KC= code" "KEIS " tarvexin a:* /KC = KE
expect "a /kc= code typed in small letters" "JEF " tarvexin a:* /kc = j
# Where COMP_WORDBREAKS holds no '=', the word is whole and so is the offer.
expect "a whole --code= word" "--code=INTERNAL " tarvexin --code=INT
expect "the long options after --l" "--list " tarvexin --l
expect "kanji codes" "/KC=EJSE " tarvexin a:* /KC=E
expect "kanji codes typed in small letters" "/KC=JEF " tarvexin a:* /kc=j
expect "the /S forms" "/S /S0 /S1 " tarvexin a:* /S
expect "images first after -i, then every other file" "disk.TD0 track00.0.raw zeta.imd alpha.txt map.SVG out/ page.html " tarvexin -i ""
expect "images after --image=" "zeta.imd " tarvexin --image = z
expect "the destination after --image=FILE" "out " tarvexin --image = zeta.imd o
expect "pages and maps, then folders, after --report" "map.SVG page.html out/ " tarvexin --report ""
expect "the same after --report=" "page.html " tarvexin --list --report = p
expect "a file for the damage report" "alpha.txt " tarvexin --damage-report = al
expect "directories for the destination" "out " tarvexin a:* o
expect "a destination after --report FILE" "out " tarvexin --report page.html a:* o
expect "no drive letters for the source" "" tarvexin a:
expect "the source after -i FILE is not completed either" "" tarvexin -i zeta.imd a:
expect "an image in first place" "zeta.imd " tarvexin z
expect "folders for --batch=" "out " tarvexin --batch = o
expect "a whole --batch= word" "--batch=out " tarvexin --batch=o
expect "folders after --batch" "out " tarvexin --batch o
expect "images and folders among a batch's words" "disk.TD0 track00.0.raw zeta.imd alpha.txt map.SVG out/ page.html " tarvexin --batch=out -j 4 ""

if ((failures > 0)); then exit 1; fi
echo "all completions as expected"
