#!/usr/bin/env bash
# get_wlconf.sh: writes the name of the wireless adapter's configuration (what
# follows "ifcfg-" in the name of its file under /etc/sysconfig/network/) to
# /opt/orvex/lm/cfg/wl.tmp, both below $LUMETRA_ROOT.
#
#   get_wlconf.sh IFACE
#
# The configuration is, in this order: ifcfg-wlan-id-<hardware address>,
# ifcfg-<IFACE>, the first ifcfg-wlan-* file. Without one the file is left
# empty. Every call is recorded in $LUMETRA_ROOT/var/log/lumetra-standins.log.
set -u

root=${LUMETRA_ROOT:-}
root=${root%/}
log="$root/var/log/lumetra-standins.log"
if mkdir -p "${log%/*}" 2>/dev/null; then
  { printf 'get_wlconf.sh'; printf ' %q' "$@"; printf '\n'; } >>"$log" 2>/dev/null
fi

out=$root/opt/orvex/lm/cfg/wl.tmp
netdir=$root/etc/sysconfig/network
ifc=${1:-}
name=
if [[ $ifc =~ ^[A-Za-z0-9_.@-]{1,15}$ ]] && [ "$ifc" != . ] && [ "$ifc" != .. ]; then
  mac=$(cat "/sys/class/net/$ifc/address" 2>/dev/null || true)
  if [ -n "$mac" ] && [ -f "$netdir/ifcfg-wlan-id-$mac" ]; then
    name=wlan-id-$mac
  elif [ -f "$netdir/ifcfg-$ifc" ]; then
    name=$ifc
  else
    for f in "$netdir"/ifcfg-wlan-*; do
      [ -f "$f" ] || continue
      name=${f##*/ifcfg-}
      break
    done
  fi
fi
mkdir -p "${out%/*}"
if [ -n "$name" ]; then printf '%s\n' "$name" >"$out"; else : >"$out"; fi
exit 0
