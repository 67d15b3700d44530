# Bash completion for tarvexin: its long and short options, the DOS options with the /KC= codes,
# image files after -i/--image and among a batch's images (diskette images first, then every
# other file: raw dumps and KryoFlux streams have no extension of their own), and directories
# for the destination and --batch. The source (a drive letter, a colon and a name) is not
# completed.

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

# Bash breaks a word at '=' (COMP_WORDBREAKS): "--code=INT" comes as "--code" "=" "INT", and a
# reply replaces only the piece after the break. The words are put together again here (an
# option's name, "=" and what follows it), the offers made for the whole word, and the part
# before the piece being completed is taken off them at the end.
_tarvexin_words() {
  local i piece joining=0
  words=()
  cword=0
  for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
    piece=${COMP_WORDS[i]}
    if ((${#words[@]} > 0)) && [[ $piece == = && ${words[-1]} == [-/]* && ${words[-1]} != *=* ]]; then
      words[-1]+==
      joining=1
    elif ((joining)) && [[ $piece != = ]]; then
      words[-1]+=$piece
      joining=0
    else
      words+=("$piece")
      joining=0
    fi
    ((i == COMP_CWORD)) && cword=$((${#words[@]} - 1))
  done
}

_tarvexin() {
  local words cword
  _tarvexin_words
  local cur=${words[cword]} prev=${words[cword - 1]}
  local piece=${COMP_WORDS[COMP_CWORD]}
  _tarvexin_offers
  # What bash replaces is the piece after the last break: the offers lose what stands before it
  # (as many characters: /kc= is offered as /KC=).
  local before=$((${#cur} - ${#piece})) i
  if ((before > 0)); then
    for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=${COMPREPLY[i]:before}; done
  fi
  return 0
}

_tarvexin_offers() {
  local long_options="--image= --list --json --utf8 --quiet --no-clobber --export --code= --salvage --damage-report= --report= --batch= --jobs= --force --sort-manifest --help --version --"
  local dos_options="/A /S /S0 /S1 /KC=JEF /KC=KEIS /KC=EJSE /KC=INTERNAL /KC=BINARY /H"
  local codes="AUTO JEF KEIS EJSE INTERNAL BINARY"

  case $prev in
    -i | --image)
      _tarvexin_image_files "$cur"
      return
      ;;
    --export | --damage-report)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --report)
      _tarvexin_report_files "$cur"
      return
      ;;
    --batch)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    -j | --jobs)
      return
      ;;
  esac

  case $cur in
    --image=*)
      _tarvexin_image_files "${cur#--image=}"
      COMPREPLY=("${COMPREPLY[@]/#/--image=}")
      return
      ;;
    --export=*)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -P --export= -- "${cur#--export=}")
      return
      ;;
    --report=*)
      _tarvexin_report_files "${cur#--report=}"
      COMPREPLY=("${COMPREPLY[@]/#/--report=}")
      return
      ;;
    --damage-report=*)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -P --damage-report= -- "${cur#--damage-report=}")
      return
      ;;
    --code=*)
      COMPREPLY=($(compgen -W "$codes" -P --code= -- "${cur#--code=}"))
      return
      ;;
    --batch=*)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -P --batch= -- "${cur#--batch=}")
      return
      ;;
    --*)
      COMPREPLY=($(compgen -W "$long_options" -- "$cur"))
      [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
      return
      ;;
    -*)
      COMPREPLY=($(compgen -W "-i -l -q -n -h -j $long_options" -- "$cur"))
      return
      ;;
    /*)
      # A DOS option, or an absolute host directory as the destination.
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -W "$dos_options" -- "${cur^^}"))
      mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
  esac

  # A batch's words are images and folders of images.
  local i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --batch | --batch=*)
        _tarvexin_image_files "$cur"
        return
        ;;
    esac
  done

  # Past the source, a word is the destination: a host directory; with an image given, the
  # first word is (the source is a:*).
  local arguments=0 image=0
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      -i | --image) image=1 && ((i++)) ;;
      --export | --report | -j | --jobs) ((i++)) ;;
      --image=*) image=1 ;;
      -* | /*) ;;
      *) ((arguments++)) ;;
    esac
  done
  if ((arguments >= 1 || image)); then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  else
    # In first place an image file stands for -i IMAGE (a source names a drive: not completed).
    [[ $cur == ?:* ]] || _tarvexin_image_files "$cur"
  fi
}

complete -F _tarvexin tarvexin
