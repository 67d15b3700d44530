#!/bin/bash
# Completion where users press TAB: a real interactive bash and zsh in tmux, the completion
# scripts loaded as the package installs them, keys typed and the screen read back.
#   shell_completion_test.sh BASH_COMPLETION ZSH_COMPLETION_FOLDER
set -u
bash_script=$1
zsh_folder=$2
for program in tmux bash zsh; do
  if ! command -v "$program" >/dev/null; then
    echo "SKIP: $program is not installed (the Debian packages tmux and zsh; .ci/run installs them)"
    exit 77
  fi
done
folder=$(mktemp -d)
socket="tarvexin-completion-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$folder"' EXIT
mkdir "$folder/work" "$folder/work/out dir" "$folder/home"
cd "$folder/work"
touch "my disk.imd" "ディスク.td0" "zeta.imd" alpha.txt

# A session that stays keeps the server up: one that ended with the last session could take the
# next session with it as it goes.
tmux -L "$socket" new-session -d -s keeper cat

failures=0
# Starts the shell in a session of its own, types the line, presses TAB and waits for the line the
# screen should then show.
check() {
  local shell=$1 what=$2 typed=$3 wanted=$4 screen="" tries
  tmux -L "$socket" kill-session -t "$shell" 2>/dev/null
  case $shell in
    bash) tmux -L "$socket" new-session -d -s bash -x 160 -y 20 \
            "env -i HOME=$folder/home TERM=xterm LANG=C.UTF-8 PS1='setup> ' bash --norc --noprofile -i" ;;
    zsh) tmux -L "$socket" new-session -d -s zsh -x 160 -y 20 \
           "env -i HOME=$folder/home TERM=xterm LANG=C.UTF-8 PS1='setup> ' zsh -f -i" ;;
  esac
  case $shell in
    bash) tmux -L "$socket" send-keys -t bash "source '$bash_script'; PS1='$ '; cd '$folder/work'; clear" Enter ;;
    zsh) tmux -L "$socket" send-keys -t zsh "fpath=('$zsh_folder' \$fpath); autoload -Uz compinit; compinit -u -D; PS1='$ '; cd '$folder/work'; clear" Enter ;;
  esac
  # The shell is ready once the screen is cleared to the prompt the setting up gave it, alone.
  for tries in $(seq 200); do
    screen=$(tmux -L "$socket" capture-pane -p -t "$shell")
    [[ $(sed '/^$/d' <<<"$screen") == "\$" ]] && break
    sleep 0.05
  done
  tmux -L "$socket" send-keys -t "$shell" -l "$typed"
  tmux -L "$socket" send-keys -t "$shell" Tab
  for tries in $(seq 50); do
    screen=$(tmux -L "$socket" capture-pane -p -t "$shell")
    grep -qxF -- "\$ ${wanted% }" <<<"$screen" && return
    sleep 0.1
  done
  echo "FAIL: $shell: $what: typed '$typed', wanted '\$ $wanted', the screen shows:"
  echo "$screen" | sed '/^$/d'
  failures=$((failures + 1))
}

for shell in bash zsh; do
  check $shell "an image with a blank after --image=" "tarvexin --image=my" 'tarvexin --image=my\ disk.imd '
  check $shell "an image of a non-ASCII name after -i" "tarvexin -i ディ" 'tarvexin -i ディスク.td0 '
  check $shell "an image in first place" "tarvexin ze" 'tarvexin zeta.imd '
  check $shell "an image of a non-ASCII name after --image=" "tarvexin --image=ディ" 'tarvexin --image=ディスク.td0 '
  check $shell "a /KC= code" "tarvexin zeta.imd a:* /KC=KE" 'tarvexin zeta.imd a:* /KC=KEIS '
  # bash replaces the word after the '=' alone; zsh the whole word (the program takes either case).
  [[ $shell == bash ]] && option=/kc= || option=/KC=
  check $shell "a /kc= code typed in small letters" "tarvexin zeta.imd a:* /kc=j" "tarvexin zeta.imd a:* ${option}JEF "
  check $shell "a --code= value after an image" "tarvexin --image=zeta.imd --code=K" 'tarvexin --image=zeta.imd --code=KEIS '
  check $shell "a --code= value" "tarvexin --code=INT" 'tarvexin --code=INTERNAL '
  check $shell "a destination directory with a blank" "tarvexin zeta.imd ou" 'tarvexin zeta.imd out\ dir/'
done

if ((failures > 0)); then exit 1; fi
echo "bash and zsh complete as expected"
