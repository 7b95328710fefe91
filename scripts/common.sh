#!/usr/bin/env bash
# Shared by run.sh and test.sh: install what is missing, then configure and build.
set -euo pipefail

ZENTARO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Everything the build, the tests and the benchmarks need from Debian 12
# (a font so that offscreen window tests measure real text; the desktop-entry
# checker of the installation test; the formatter of the format check; an X
# server and xprop for the test of what the window system receives; the
# validator of the JSON output's schema test; help2man, which makes
# zentaro-cli's manual page from its --help; what makes and checks the Debian
# package: dpkg-dev for its dependencies, lintian, appstreamcli).
ZENTARO_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libgl-dev
  libpcre2-dev libicu-dev libbenchmark-dev nlohmann-json3-dev libsqlite3-dev
  fonts-dejavu-core desktop-file-utils clang-format xvfb x11-utils
  python3-jsonschema help2man dpkg-dev lintian appstream
)

zentaro_install_deps() {
  local missing=()
  for p in "${ZENTARO_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  # A fresh machine has no package lists yet.
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# The CMake preset ZENTARO_SANITIZE picks: empty, default (build/); address,
# asan (build-address/); thread, tsan (build-thread/).
zentaro_preset() {
  case "${ZENTARO_SANITIZE:-}" in
    "") echo default ;;
    address) echo asan ;;
    thread) echo tsan ;;
    *) echo "ZENTARO_SANITIZE must be 'address' or 'thread', not '${ZENTARO_SANITIZE}'" >&2; return 2 ;;
  esac
}
