#!/usr/bin/env bash
# onscreen_lm.sh: stand-in for the on-screen display script that the daemon
# runs with "stop" before every apply and stop. It only records the call in
# $LUMETRA_ROOT/var/log/lumetra-standins.log.
root=${LUMETRA_ROOT:-}
root=${root%/}
log="$root/var/log/lumetra-standins.log"
if mkdir -p "${log%/*}" 2>/dev/null; then
  { printf 'onscreen_lm.sh'; printf ' %q' "$@"; printf '\n'; } >>"$log" 2>/dev/null
fi
case ${1:-} in
start | stop | restart) exit 0 ;;
*)
  echo "usage: onscreen_lm.sh start|stop|restart" >&2
  exit 1
  ;;
esac
