#!/usr/bin/env bash
# The Debian package: built with CPack from the build folder, its contents
# and control fields checked, installed with dpkg into a clean root (the
# maintainer scripts run chrootless with DPKG_ROOT, the system commands they
# call replaced by recording stand-ins), the unit checked with
# systemd-analyze, then purged: nothing of ours may stay.
#
# usage: deb_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/lumetra-deb.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
has() { grep -qxF -- "$2" <<<"$1" || fail "missing: $2"; }
hasnt() { ! grep -qxF -- "$2" <<<"$1" || fail "unexpected: $2"; }

# ---------------------------------------------------------------- build
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  fail "cpack"
}
deb=$(ls "$work"/out/lumetra_*.deb)
echo "package: ${deb##*/} ($(du -k "$deb" | cut -f1) KiB)"

# ---------------------------------------------------------------- contents
list=$(dpkg-deb -c "$deb" | awk '{ p = $6; if ($7 == "->") p = p " -> " $8; print $1 " " p }')
paths=$(awk '{ $1 = ""; sub(/^ /, ""); print }' <<<"$list")
for f in ./opt/orvex/lm/bin/locd ./opt/orvex/lm/bin/lmctl ./opt/orvex/lm/bin/lm \
  ./opt/orvex/lm/bin/loccli ./opt/orvex/lm/lib/libnetq.so.1.41 ./opt/orvex/lm/share/setting.conf \
  ./opt/orvex/lm/platform/SuSEfirewall2 ./opt/orvex/lm/platform/modify_resolvconf \
  ./lib/systemd/system/locd.service ./etc/xdg/autostart/lumetra-lmback.desktop \
  ./usr/share/applications/lumetra-lm.desktop "./usr/bin/lmctl -> /opt/orvex/lm/bin/lmctl" \
  ./usr/share/man/man1/lmctl.1.gz ./usr/share/bash-completion/completions/lmctl; do
  has "$paths" "$f"
done
# a package leaves /usr/local to the administrator
! grep -q '^\./usr/local' <<<"$paths" || fail "files under /usr/local"
# the unit in the packages' folder only; the settings file is not shipped
# (an upgrade must not replace the user's)
hasnt "$paths" ./etc/systemd/system/locd.service
hasnt "$paths" ./opt/orvex/lm/cfg/setting.conf
has "$list" "drwx------ ./opt/orvex/lm/location/"
has "$list" "-rwxr-xr-x ./opt/orvex/lm/bin/locd"

# the help pages, the manual pages, the icon at the usual sizes, the AppStream
# data, and Debian's own files
for f in ContextHelp.htm main.htm profile-manager.htm new-profile.htm profile-editor.htm \
  switching.htm global-settings.htm welcome.htm find-wireless.htm; do
  has "$paths" "./opt/orvex/lm/help/$f"
done
for f in man8/locd.8 man1/lm.1 man1/lmback.1 man1/locpop.1 man1/lmctl.1; do
  has "$paths" "./usr/share/man/$f.gz"
done
for n in 16 22 24 32 48 64 128 256; do
  has "$paths" "./usr/share/icons/hicolor/${n}x${n}/apps/lumetra.png"
done
for f in ./usr/share/metainfo/org.example.lumetra.lm.metainfo.xml ./usr/share/doc/lumetra/copyright \
  ./usr/share/doc/lumetra/changelog.gz ./usr/share/lintian/overrides/lumetra; do
  has "$paths" "$f"
done

depends=$(dpkg-deb -f "$deb" Depends)
for p in adduser net-tools wireless-tools dhcpcd-base wpasupplicant psmisc procps iproute2 \
  nftables rfkill; do
  grep -qE "(^|, )$p(,|$| )" <<<"$depends" || fail "Depends lacks $p: $depends"
done
grep -q "libqt6widgets6" <<<"$depends" || fail "Depends lacks the Qt libraries: $depends"
grep -q "libiw30" <<<"$depends" || fail "Depends lacks libiw: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -q "traceroute" <<<"$recommends" || fail "Recommends lacks traceroute: $recommends"
dpkg-deb -e "$deb" "$work/control"
for s in postinst prerm postrm; do
  [ -x "$work/control/$s" ] || fail "no $s"
  sh -n "$work/control/$s"
done
has "$(cat "$work/control/conffiles")" /etc/xdg/autostart/lumetra-lmback.desktop

# ---------------------------------------------------------------- lintian and the validators
# (from scripts/install-deps: lintian, desktop-file-utils, appstream, man-db)
for t in lintian desktop-file-validate appstreamcli man; do
  command -v "$t" >/dev/null || fail "$t missing: run scripts/install-deps"
done
tree=$work/tree
dpkg-deb -x "$deb" "$tree"
for d in "$tree"/usr/share/applications/*.desktop "$tree"/etc/xdg/autostart/*.desktop; do
  desktop-file-validate "$d" || fail "desktop-file-validate ${d#"$tree"}"
done
appstreamcli validate --no-net --pedantic "$tree"/usr/share/metainfo/*.xml ||
  fail "appstreamcli validate"
for page in "$tree"/usr/share/man/man*/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "manual page ${page#"$tree"}: $warnings"
done
# every error and warning; what the design cannot meet is overridden in the
# package with its reason (dist/debian/lintian-overrides)
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log"
  fail "lintian"
}
cat "$work/lintian.log"

# ---------------------------------------------------------------- install
root=$work/root
mkdir -p "$root"/var/lib/dpkg/{info,updates,triggers} "$root"/etc/init.d "$root"/sbin \
  "$root"/usr/sbin "$root"/run
: >"$root/var/lib/dpkg/status"
printf 'root:x:0:\nusers:x:100:\n' >"$root/etc/group"
# the system has a real ifstatus, and iwconfig only in /sbin (no merged /usr)
printf '#!/bin/sh\n' >"$root/sbin/ifstatus"
printf '#!/bin/sh\n' >"$root/sbin/iwconfig"
chmod 0755 "$root/sbin/ifstatus" "$root/sbin/iwconfig"
# a file the administrator put there: never ours to remove
printf 'network=mine\n' >"$root/etc/keep.conf"

# commands the maintainer scripts run on a system, recorded instead
shims=$work/shims
mkdir -p "$shims"
for c in addgroup delgroup systemctl deb-systemd-helper deb-systemd-invoke; do
  cat >"$shims/$c" <<SHIM
#!/bin/sh
echo "$c \$*" >>"$work/commands.log"
case "$c \$1 \$2" in
"addgroup --system lumetra") echo "lumetra:x:999:" >>"\$DPKG_ROOT/etc/group" ;;
esac
exit 0
SHIM
  chmod 0755 "$shims/$c"
done
# the group database of the clean root, not the host's
cat >"$shims/getent" <<'SHIM'
#!/bin/sh
[ "$1" = group ] || exit 2
grep "^$2:" "$DPKG_ROOT/etc/group"
SHIM
chmod 0755 "$shims/getent"
: >"$work/commands.log"

dpkg_root() {
  PATH="$shims:$PATH" dpkg --root="$root" --force-script-chrootless --force-depends \
    --force-not-root --log=/dev/null "$@"
}
dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log"
  fail "dpkg -i"
}
grep -q "^Status: install ok installed" "$root/var/lib/dpkg/status" || fail "not installed"

[ -x "$root/opt/orvex/lm/bin/locd" ] || fail "locd not installed"
[ "$(readlink "$root/usr/bin/lmctl")" = /opt/orvex/lm/bin/lmctl ] || fail "lmctl not on PATH"
[ "$(stat -c %a "$root/opt/orvex/lm/cfg/setting.conf")" = 664 ] || fail "setting.conf mode"
[ "$(stat -c %g "$root/opt/orvex/lm/cfg/setting.conf")" = 999 ] || fail "setting.conf group"
cmp -s "$root/opt/orvex/lm/cfg/setting.conf" "$root/opt/orvex/lm/share/setting.conf" ||
  fail "setting.conf not from its template"
grep -qx "lumetra:x:999:" "$root/etc/group" || fail "no group lumetra"
grep -qx "addgroup --system lumetra" "$work/commands.log" || fail "addgroup not run"
# not started, not enabled (debhelper's unmask and update-state only)
if grep -E "^(systemctl (start|enable|restart)|deb-systemd-helper enable|deb-systemd-invoke (start|restart))" \
  "$work/commands.log"; then
  fail "the package started or enabled locd"
fi
grep -qx "deb-systemd-helper update-state locd.service" "$work/commands.log" ||
  fail "unit state not recorded"
! grep -q "^systemctl" "$work/commands.log" || fail "systemctl run in a DPKG_ROOT install"
[ ! -e "$root/etc/systemd/system/multi-user.target.wants/locd.service" ] || fail "enabled"
# stand-ins linked only where the system has no such tool
for t in modify_resolvconf SuSEfirewall2; do
  [ "$(readlink "$root/sbin/$t")" = "/opt/orvex/lm/platform/$t" ] || fail "no $t stand-in link"
done
[ "$(readlink "$root/etc/init.d/network")" = /opt/orvex/lm/platform/network ] || fail "network link"
[ ! -L "$root/sbin/ifstatus" ] || fail "the real ifstatus was replaced"
[ "$(readlink "$root/usr/sbin/iwconfig")" = /sbin/iwconfig ] || fail "iwconfig not linked"
# the daemon answers --version from the installed tree (libnetq found)
[ "$("$root/opt/orvex/lm/bin/locd" --version)" = "Lumetra version 1.41" ] || fail "locd --version"

# ---------------------------------------------------------------- the unit
if command -v systemd-analyze >/dev/null 2>&1; then
  unit=$root/lib/systemd/system/locd.service
  sed "s|^ExecStart=/|ExecStart=$root/|" "$unit" >"$work/locd.service"
  systemd-analyze verify "$work/locd.service" || fail "systemd-analyze verify"
  score=$(systemd-analyze security --offline=true "$unit" 2>&1 | grep "Overall exposure level")
  echo "$score"
  grep -qE ": [0-4]\.[0-9] (OK|SAFE|PERFECT)" <<<"$score" || fail "security: $score"
else
  echo "systemd-analyze missing: unit not checked"
fi

# ---------------------------------------------------------------- upgrade
# the user's settings survive a reinstall
echo "curProfile=office" >"$root/opt/orvex/lm/cfg/setting.conf"
dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log"
  fail "dpkg -i again"
}
[ "$(cat "$root/opt/orvex/lm/cfg/setting.conf")" = "curProfile=office" ] || fail "settings lost"

# ---------------------------------------------------------------- purge
# what the programs leave behind at run time
printf 'x' >"$root/opt/orvex/lm/location/office.loc"
printf 'x' >"$root/opt/orvex/lm/errorlog.txt"
printf 'x' >"$root/opt/orvex/lm/errorlog.txt.1"
printf '1\n' >"$root/opt/orvex/lm/cfg/lminited"
printf 'network={}\n' >"$root/etc/wpa_supplicant.conf"
mkdir -p "$root/var/log" "$root/var/lib/lumetra-standins"
printf 'x' >"$root/var/log/lumetra-standins.log"
dpkg_root -P lumetra >"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log"
  fail "dpkg -P"
}
grep -qx "delgroup --system --only-if-empty lumetra" "$work/commands.log" || fail "delgroup not run"
left=$(cd "$root" && find . -mindepth 1 \( -path ./var/lib/dpkg -prune \) -o -print | sort)
expected=$(printf '%s\n' ./etc ./etc/group ./etc/init.d ./etc/keep.conf ./run ./sbin \
  ./sbin/ifstatus ./sbin/iwconfig ./usr ./usr/sbin ./var ./var/lib \
  ./var/log | sort)
[ "$left" = "$expected" ] || fail "left after purge: $(diff <(echo "$expected") <(echo "$left"))"
echo "package test passed"
