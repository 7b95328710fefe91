#!/usr/bin/env bash
# Install what is missing, build, and run every test through CTest: the CMake
# workflow preset "default" (configure, build, test), or "asan" / "tsan" when
# ZENTARO_SANITIZE is address / thread. Arguments go to ctest after the build
# (./test.sh -R appform -L gui). docs/testing.md has the labels and presets.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"
zentaro_install_deps
preset="$(zentaro_preset)"
cd "$ZENTARO_ROOT"
# The tests are built as CI builds them: a warning is an error.
cmake --preset "$preset" -DZENTARO_WERROR=ON >/dev/null
# Tests run side by side, one per core; those that need the whole machine
# or an X server of their own run alone.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
if [ $# -eq 0 ]; then
  exec cmake --workflow --preset "$preset"
fi
cmake --build --preset "$preset" --parallel "$(nproc)"
exec ctest --preset "$preset" "$@"
