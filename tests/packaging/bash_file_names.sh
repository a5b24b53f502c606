#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# TAB after -o in a real interactive bash on a terminal (tmux's): a file
# name with a blank becomes one quoted word, a directory gets its "/", as
# with bash-completion's _filedir and, where bash-completion is missing,
# the completion's own file names.
set -u
source_dir=$1
command -v tmux >/dev/null || { echo "tmux is missing"; exit 1; }
# Skipped (77) where no pseudo-terminal can be opened, as in a chroot
# without /dev/pts.
if ! { exec 3<>/dev/ptmx; } 2>/dev/null; then
  echo "skipped: no pseudo-terminal can be opened here (/dev/ptmx)"
  exit 77
fi
exec 3>&-
work=$(mktemp -d)
socket=$work/tmux.socket
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/files/reports"
: >"$work/files/my file.txt"
failures=0

# The shell's prompt line, once it reads WANT; at most 10 s.
wait_for_line() {
  local want=$1 line=
  for _ in $(seq 100); do
    line=$(tmux -S "$socket" capture-pane -p -t vellomar | grep '^\$' | tail -n 1)
    [ "$line" = "$want" ] && return 0
    sleep 0.1
  done
  echo "$2: the line reads '$line', not '$want'"
  failures=$((failures + 1))
  return 1
}

# Ends the tmux server and waits until it has gone: kill-server returns
# before the server has closed its socket, and a session started in that
# moment reaches the old server as it exits ("server exited unexpectedly").
stop_server() {
  local pid state
  pid=$(tmux -S "$socket" display-message -p '#{pid}' 2>/dev/null) || return 0
  tmux -S "$socket" kill-server 2>/dev/null
  for _ in $(seq 100); do
    # Gone, or a zombie its parent has yet to collect (the state follows
    # the name, which has blanks: "(tmux: server)").
    state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null) || return 0
    [ "${state%% *}" != Z ] || return 0
    sleep 0.1
  done
  echo "the tmux server $pid did not end"
  failures=$((failures + 1))
}

# try WHAT RC-FILE: a shell with that rc file, and TAB after two prefixes.
try() {
  local what=$1 rc=$2
  tmux -S "$socket" -f /dev/null new-session -d -s vellomar -x 100 -y 10 -c "$work/files" \
    env -i HOME="$work" PATH="$PATH" TERM=xterm bash --noprofile --rcfile "$rc" -i
  if wait_for_line '$' "$what, the prompt"; then
    tmux -S "$socket" send-keys -t vellomar 'vellomar -o my' Tab
    wait_for_line '$ vellomar -o my\ file.txt' "$what, a name with a blank"
    tmux -S "$socket" send-keys -t vellomar C-u 'vellomar --output=rep' Tab
    wait_for_line '$ vellomar --output=reports/' "$what, a directory"
  fi
  stop_server
}

printf 'PS1="$ "\nsource %q\n' "$source_dir/completion/vellomar.bash" >"$work/own.rc"
try "without bash-completion" "$work/own.rc"
if [ -f /usr/share/bash-completion/bash_completion ]; then
  printf 'source /usr/share/bash-completion/bash_completion\n' >"$work/filedir.rc"
  cat "$work/own.rc" >>"$work/filedir.rc"
  try "with bash-completion's _filedir" "$work/filedir.rc"
else
  echo "bash-completion is missing"
  failures=$((failures + 1))
fi
exit $failures
