#!/usr/bin/env bash
# pid 1 of a rig laptop: runs inside the laptop's network namespace and its
# own pid, mount and UTS namespaces (started by lmrig). It gives the laptop a
# private /run (dhcpcd keeps its pid files and sockets in /run/dhcpcd), a
# private /var/lib/dhcpcd, the rig's resolver file and dhcpcd configuration in
# place of the host's, and its own host name, so that nothing a DHCP client or
# its hooks do inside the rig reaches the host. Then it reaps orphans until
# the rig is taken down (SIGKILL from lmrig ends the whole pid namespace).
#
# usage: laptop-init.sh RIGDIR ROOT
set -euo pipefail

rigdir=$1
root=$2

mount --make-rprivate /
mount -t tmpfs -o mode=0755 lmrig-run /run
mkdir -p /run/dhcpcd /run/lock /run/wpa_supplicant
if [ -d /var/lib/dhcpcd ]; then
  mount -t tmpfs -o mode=0755 lmrig-dhcpcd /var/lib/dhcpcd
fi

# The laptop's /etc/resolv.conf is the root's etc/resolv.conf, so what
# dhcpcd and modify_resolvconf write is what the daemon reads back.
target=$(readlink -m /etc/resolv.conf)
case $target in
/run/*)
  mkdir -p "$(dirname "$target")"
  : >"$target"
  mount --bind "$root/etc/resolv.conf" "$target"
  ;;
*)
  mount --bind "$root/etc/resolv.conf" "$target"
  ;;
esac
if [ -e /etc/dhcpcd.conf ]; then
  mount --bind "$rigdir/dhcpcd.conf" /etc/dhcpcd.conf
fi
hostname lmrig-laptop

: >"$rigdir/laptop.ready"
trap '' TERM INT HUP
while :; do
  sleep 3600 &
  wait $! || true
done
