#!/usr/bin/env bash
# The Windows side, built with MinGW-w64 and tested under Wine: the CMake
# workflow preset "windows" (build-windows/, warnings as errors, every test
# labelled "wine"; docs/windows.md says what each one checks), which ends with
# cpack making the installer dist/zentaro-<version>-setup.exe.
#
#   scripts/test-windows.sh                 build and test
#   scripts/test-windows.sh --install-only  install what the Linux and the
#                                           Windows builds need, and stop
#
# Without Qt for Windows (scripts/build-qt-windows.sh, never run in CI) the
# programs that need no Qt are built and tested, and one line says what was
# not (the installer then holds no zentaro.exe); with it, also zentaro.exe, its
# window tests, the platform layer's test and the window under Wine.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_only=0
case "${1:-}" in
  "") ;;
  --install-only) install_only=1 ;;
  *) echo "usage: $0 [--install-only]" >&2; exit 2 ;;
esac

ZENTARO_PACKAGES+=(
  jq g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 wine nsis icoutils
  xdotool imagemagick
)
zentaro_install_deps
[ "$install_only" = 0 ] || exit 0

cd "$ZENTARO_ROOT"
with_qt=OFF
if qt="$(scripts/build-qt-windows.sh --print 2>&1)"; then
  with_qt=ON
  echo "Qt for Windows: $qt"
else
  echo "SKIPPED: zentaro.exe, its window tests, the platform layer's test and the window" \
    "under Wine were not built or run: this machine has no Qt for Windows ($qt)"
fi
cmake --preset windows -DZENTARO_QT="$with_qt" -DZENTARO_WERROR=ON >/dev/null
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
exec cmake --workflow --preset windows
