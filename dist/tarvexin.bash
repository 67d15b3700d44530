# Bash completion for tarvexin: its long and short options, the DOS options with the /KC= codes,
# image files after -i/--image (diskette images first, then every other file: raw dumps and
# KryoFlux streams have no extension of their own), and destination directories. The source
# (a drive letter, a colon and a name) is not completed.

# Files whose names end as one of the wanted endings (in small letters) first, then the
# directories to find them in, and with "all" every other file too, all in their order.
_tarvexin_files() {
  local cur=$1 wanted=$2 rest=$3 ending file
  local chosen=() others=()
  while IFS= read -r file; do
    [[ -z $file ]] && continue
    if [[ -d $file ]]; then
      others+=("$file/")
      continue
    fi
    for ending in $wanted; do
      if [[ ${file,,} == *"$ending" ]]; then
        chosen+=("$file")
        continue 2
      fi
    done
    [[ $rest == all ]] && others+=("$file")
  done < <(compgen -f -- "$cur" | LC_ALL=C sort)
  COMPREPLY=("${chosen[@]}" "${others[@]}")
  # Keep the chosen files ahead of the rest where the shell allows the order to be kept.
  compopt -o nosort -o filenames -o nospace 2>/dev/null
}

# Diskette images first, then every other file: raw dumps and KryoFlux streams have no ending
# of their own.
_tarvexin_image_files() {
  _tarvexin_files "$1" ".imd .d88 .d77 .td0 .dsk .scp .hfe .raw .img .ima" all
}

# A report is a page (.html, .htm) or a map (.svg).
_tarvexin_report_files() {
  _tarvexin_files "$1" ".html .htm .svg" only
}

_tarvexin() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  local long_options="--image= --list --json --code= --utf8 --quiet --export --salvage --damage-report= --report= --help --version --"
  local dos_options="/A /S /S0 /S1 /KC=JEF /KC=KEIS /KC=EJSE /KC=INTERNAL /KC=BINARY /H"

  case $prev in
    -i | --image)
      _tarvexin_image_files "$cur"
      return
      ;;
    --export | --damage-report)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --report)
      _tarvexin_report_files "$cur"
      return
      ;;
  esac

  case $cur in
    --image=*)
      _tarvexin_image_files "${cur#--image=}"
      return
      ;;
    --report=*)
      _tarvexin_report_files "${cur#--report=}"
      return
      ;;
    --damage-report=*)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "${cur#--damage-report=}"))
      return
      ;;
    --code=*)
      COMPREPLY=($(compgen -W "JEF KEIS EJSE INTERNAL BINARY AUTO" -- "${cur#--code=}"))
      return
      ;;
    --*)
      COMPREPLY=($(compgen -W "$long_options" -- "$cur"))
      [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
      return
      ;;
    -*)
      COMPREPLY=($(compgen -W "-i -l -q -h $long_options" -- "$cur"))
      return
      ;;
    /*)
      # A DOS option, or an absolute host directory as the destination.
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -W "$dos_options" -- "${cur^^}") $(compgen -d -- "$cur"))
      return
      ;;
  esac

  # Past the source, a word is the destination: a host directory.
  local i words=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -i | --image | --export | --damage-report | --report) ((i++)) ;;
      -* | /*) ;;
      *) ((words++)) ;;
    esac
  done
  if ((words >= 1)); then
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$cur"))
  fi
}

complete -F _tarvexin tarvexin
