# Bash completion for tarvexin: its long and short options, the DOS options with the /KC= codes,
# image files after -i/--image and among a batch's images (diskette images first, then every
# other file: raw dumps and KryoFlux streams have no extension of their own), and directories
# for the destination and --batch. The source (a drive letter, a colon and a name) is not
# completed.

_tarvexin_image_files() {
  local cur=$1 images others file
  images=() others=()
  while IFS= read -r file; do
    [[ -z $file ]] && continue
    if [[ -d $file ]]; then
      others+=("$file/")
    else
      case ${file,,} in
        *.imd | *.d88 | *.d77 | *.td0 | *.dsk | *.scp | *.hfe | *.raw | *.img | *.ima) images+=("$file") ;;
        *) others+=("$file") ;;
      esac
    fi
  done < <(compgen -f -- "$cur" | LC_ALL=C sort)
  COMPREPLY=("${images[@]}" "${others[@]}")
  # Keep the images ahead of the rest where the shell allows the order to be kept.
  compopt -o nosort -o filenames -o nospace 2>/dev/null
}

_tarvexin() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  local long_options="--image= --list --json --code= --utf8 --quiet --export --salvage --damage-report= --batch= --jobs= --force --sort-manifest --help --version --"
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
    --batch)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    -j | --jobs)
      return
      ;;
  esac

  case $cur in
    --image=*)
      _tarvexin_image_files "${cur#--image=}"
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
    --batch=*)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "${cur#--batch=}"))
      return
      ;;
    --*)
      COMPREPLY=($(compgen -W "$long_options" -- "$cur"))
      [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
      return
      ;;
    -*)
      COMPREPLY=($(compgen -W "-i -l -q -h -j $long_options" -- "$cur"))
      return
      ;;
    /*)
      # A DOS option, or an absolute host directory as the destination.
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -W "$dos_options" -- "${cur^^}") $(compgen -d -- "$cur"))
      return
      ;;
  esac

  # A batch's words are images and folders of images.
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --batch | --batch=*)
        _tarvexin_image_files "$cur"
        return
        ;;
    esac
  done

  # Past the source, a word is the destination: a host directory.
  local words=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -i | --image | --export | --batch | -j | --jobs) ((i++)) ;;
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
