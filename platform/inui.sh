#!/usr/bin/env bash
# inui.sh: stand-in for the script that the global settings window runs with
# "restart" after writing the settings. It only records the call in
# $LUMETRA_ROOT/var/log/lumetra-standins.log.
root=${LUMETRA_ROOT:-}
root=${root%/}
log="$root/var/log/lumetra-standins.log"
if mkdir -p "${log%/*}" 2>/dev/null; then
  { printf 'inui.sh'; printf ' %q' "$@"; printf '\n'; } >>"$log" 2>/dev/null
fi
case ${1:-} in
start | stop | restart) exit 0 ;;
*)
  echo "usage: inui.sh start|stop|restart" >&2
  exit 1
  ;;
esac
