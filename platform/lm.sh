#!/usr/bin/env bash
# lm.sh: stand-in for the script that the popup runs with "start" to bring up
# the profile manager. Records the call in
# $LUMETRA_ROOT/var/log/lumetra-standins.log; on a real system (no
# LUMETRA_ROOT) "start" also starts the manager, when installed, unless it is
# already running.
root=${LUMETRA_ROOT:-}
root=${root%/}
log="$root/var/log/lumetra-standins.log"
if mkdir -p "${log%/*}" 2>/dev/null; then
  { printf 'lm.sh'; printf ' %q' "$@"; printf '\n'; } >>"$log" 2>/dev/null
fi
case ${1:-} in
start)
  lm=/opt/orvex/lm/lm
  if [ -z "$root" ] && [ -x "$lm" ] && ! pgrep -x lm >/dev/null 2>&1; then
    nohup "$lm" >/dev/null 2>&1 &
  fi
  exit 0
  ;;
stop | restart) exit 0 ;;
*)
  echo "usage: lm.sh start" >&2
  exit 1
  ;;
esac
