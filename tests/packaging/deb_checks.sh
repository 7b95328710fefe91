#!/usr/bin/env bash
# The checks of the Debian package that CPack made (tests/packaging):
#
#   deb_checks.sh lintian  DEB
#   deb_checks.sh contents DEB
#   deb_checks.sh install  DEB SOURCE_DIR PLUGIN_DIR
#
# lintian   no error and no warning
# contents  the control fields, the dependencies dpkg-shlibdeps found, the
#           AppStream metadata and the desktop entry valid, the stripped
#           programs still carrying their version
# install   as root only (exit 77 otherwise): installed with apt-get, both
#           programs run from /usr/bin (the window offscreen, in German), an
#           upgrade over it, then removed with --purge: none of its files left
set -uo pipefail

check=${1:-} deb=${2:-}
[ -n "$check" ] && [ -f "$deb" ] || { echo "usage: $0 lintian|contents|install DEB [SOURCE_DIR PLUGIN_DIR]" >&2; exit 2; }
deb=$(realpath -- "$deb")

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  [ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
  echo "passed: $check"
  exit 0
}

work=$(mktemp -d "${TMPDIR:-/tmp}/zentaro-deb.XXXXXX") || exit 1
trap 'rm -rf -- "$work"' EXIT

case "$check" in
lintian)
  # docs/ARCHITECTURE.md lists the informational tags that remain, and why.
  lintian --fail-on error,warning "$deb" || fail "lintian found errors or warnings"
  finish
  ;;

contents)
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = zentaro ] || fail "Package: $(field Package)"
  [ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
  [ "$(field Section)" = utils ] || fail "Section: $(field Section)"
  [ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
  [ "$(field Recommends)" = xdg-utils ] || fail "Recommends: $(field Recommends)"
  [ "$(field Suggests)" = pkexec ] || fail "Suggests: $(field Suggests)"
  [[ "$(field Maintainer)" == "KESTRIX Packages <packages@kestrix.example>" ]] ||
    fail "Maintainer: $(field Maintainer)"
  [[ "$(field Homepage)" == https://*/software/zentaro/ ]] || fail "Homepage: $(field Homepage)"
  description=$(field Description)
  [ "$(head -n 1 <<<"$description")" = "processor speed benchmark with a window and a command line" ] ||
    fail "the description's first line: $(head -n 1 <<<"$description")"
  grep -qx ' \.' <<<"$description" || fail "the description has no paragraphs"
  depends=$(field Depends)
  for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6svg6 libc6 libstdc++6; do
    grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
  done
  [ -n "$(field Installed-Size)" ] || fail "no Installed-Size"

  dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
  root="$work/root"
  [ -f "$root/usr/share/doc/zentaro/changelog.gz" ] || fail "no changelog.gz"
  [ -f "$root/usr/share/doc/zentaro/copyright" ] || fail "no copyright file"
  for program in zentaro zentaro-cli; do
    if readelf -S "$root/usr/bin/$program" | grep -q '\.symtab\|\.debug_'; then
      fail "$program is not stripped"
    fi
  done
  "$root/usr/bin/zentaro-cli" --version >/dev/null || fail "the packed zentaro-cli lost its version"
  appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/example.kestrix.Zentaro.metainfo.xml" ||
    fail "appstreamcli validate"
  if ! out=$(desktop-file-validate "$root/usr/share/applications/zentaro.desktop" 2>&1) || [ -n "$out" ]; then
    fail "desktop-file-validate: $out"
  fi
  # What dpkg writes: owned by root, folders 0755, programs 0755, files 0644.
  odd=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" ||
    ($1 ~ /^d/ && $1 != "drwxr-xr-x") ||
    ($1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x") ||
    ($1 ~ /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--")')
  [ -z "$odd" ] || fail "owners or modes dpkg would not give: $odd"
  finish
  ;;

install)
  source_dir=${3:-} plugin_dir=${4:-}
  [ -d "$source_dir" ] && [ -d "$plugin_dir" ] || { echo "install needs SOURCE_DIR and PLUGIN_DIR" >&2; exit 2; }
  if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: installing the package system-wide needs root"
    exit 77
  fi
  if dpkg-query -W -f='${Status}' zentaro 2>/dev/null | grep -q 'install ok installed'; then
    echo "zentaro is installed on this machine already; not touching it" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; echo "FAIL: apt-get install" >&2; exit 1; }
  mapfile -t files < <(dpkg-query -L zentaro | while IFS= read -r f; do [ -d "$f" ] || echo "$f"; done)

  [ "$(command -v zentaro-cli)" = /usr/bin/zentaro-cli ] || fail "zentaro-cli is not /usr/bin/zentaro-cli"
  /usr/bin/zentaro-cli --version >/dev/null || fail "zentaro-cli --version"
  /usr/bin/zentaro-cli --info >/dev/null || fail "zentaro-cli --info"
  guide=$(/usr/bin/zentaro-cli --help | grep -o '/usr/[^ ]*cli\.md')
  [ "$guide" = /usr/share/doc/zentaro/cli.md ] && [ -f "$guide" ] ||
    fail "zentaro-cli --help names '$guide', not the installed guide"
  seen=$(bash "$source_dir/tests/app/observe_window.sh" /usr/bin/zentaro "$plugin_dir") ||
    fail "the window program ended with status $?"
  expected=$(printf 'desktop-file: zentaro\nicon: ok\nmain-title: KESTRIX - Zentaro\nabout-title: \303\234ber Zentaro')
  [ "$seen" = "$expected" ] || fail "the window showed: $seen"

  # An upgrade: the same package as a later version, installed over it.
  dpkg-deb -R "$deb" "$work/next" || fail "dpkg-deb -R"
  version=$(dpkg-deb -f "$deb" Version)
  sed -i "s/^Version: .*/Version: $version.1/" "$work/next/DEBIAN/control"
  dpkg-deb --root-owner-group -Zxz --build "$work/next" "$work/zentaro-next.deb" >/dev/null || fail "repacking"
  apt-get install -y --no-install-recommends "$work/zentaro-next.deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get install of the later version"; }
  [ "$(dpkg-query -W -f='${Version}' zentaro)" = "$version.1" ] || fail "not upgraded"
  /usr/bin/zentaro-cli --version >/dev/null || fail "zentaro-cli --version after the upgrade"

  apt-get remove --purge -y zentaro >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get remove --purge"; }
  for f in "${files[@]}"; do
    [ ! -e "$f" ] && [ ! -L "$f" ] || fail "left behind: $f"
  done
  for d in /usr/share/zentaro /usr/share/doc/zentaro; do
    [ ! -e "$d" ] || fail "left behind: $d"
  done
  finish
  ;;

*)
  echo "unknown check '$check'" >&2
  exit 2
  ;;
esac
