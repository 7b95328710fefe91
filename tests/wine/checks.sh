#!/usr/bin/env bash
# Checks of the Windows build under Wine, one CTest test each (tests/wine/CMakeLists.txt):
#
#   checks.sh CHECK WINDOWS_BUILD LINUX_TWIN
#
# WINDOWS_BUILD is the cross build's folder, LINUX_TWIN the same programs built
# for Linux beside it; WINEPREFIX names the prefix the test fixture made. Each
# check prints a line per finding ("PASS ..." or "FAIL! ...") and exits 1 when
# one failed.
#   platform            the platform test, told what Wine reports
#   display-language    the display language follows the user's (German: 1031)
#   workload-values     every loop stores the same values on both builds
#   cli-json            zentaro-cli.exe --json: the Linux build's results, every workload
#   cli-info            zentaro-cli.exe --info: the facts Wine reports
#   version-info        the version information, read through the system's API
#   cli-arguments       paths beyond the ANSI code page, exit statuses
#   cli-soak            200 runs beside two busy loops: none fails, hangs or is lost
#                       (ZENTARO_WINE_SOAK_RUNS sets another number)
#   loops-scalar        the compiled loops: no vector instructions, a real branch
# The first two run the platform test, a QtTest program: CTest has them only in
# a build with Qt for Windows.
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 CHECK WINDOWS_BUILD LINUX_TWIN" >&2; exit 2; }
check="$1" windows="$2" twin="$3"
toolbox="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/toolbox"
cli="$windows/zentaro-cli.exe"
export LC_ALL="${LC_ALL:-C.UTF-8}" DISPLAY=""

scratch="$(mktemp -d)"
# The Linux twin keeps its runs in the history of a folder of the checks'
# own, never in the user's (the Windows programs keep theirs in the prefix).
export XDG_DATA_HOME="$scratch/data"
trap 'rm -rf "$scratch"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/findings.sh"
json() { jq -e "$@" >/dev/null; } # a JSON file meets a condition

# What Wine put into the first processor's key (from the processor itself).
processor_value() {
  win reg query 'HKLM\HARDWARE\DESCRIPTION\System\CentralProcessor\0' /v "$1" |
    sed -n "s/^    $1    REG_[A-Z_]*    //p"
}
# The physical cores as the Linux build counts them on this machine.
physical_cores() { "$twin/zentaro-cli" --info --json | jq -r .machine.physical_cores; }

# CTest runs every function of the platform test on its own (test_platform_windows);
# here those that compare with a fact about this machine are told it.
check_platform() {
  local hypervisor=0
  grep -qw hypervisor /proc/cpuinfo && hypervisor=1
  expect "the platform test, told what Wine reports about this machine" env \
    ZENTARO_EXPECT_CPU_NAME="$(processor_value ProcessorNameString)" \
    ZENTARO_EXPECT_PROCESSORS="$(nproc)" ZENTARO_EXPECT_PHYSICAL_CORES="$(physical_cores)" \
    ZENTARO_EXPECT_HYPERVISOR="$hypervisor" ZENTARO_EXPECT_LANGID=1033 \
    "$toolbox" win --timeout 120 "$windows/tests/test_platform_windows.exe" \
    machine_processor_key system_information physical_cores machine_state display_language
}

check_display_language() {
  expect "display language follows the user's (German: 1031)" env LC_ALL=de_DE.UTF-8 \
    ZENTARO_EXPECT_LANGID=1031 "$toolbox" win "$windows/tests/test_platform_windows.exe" \
    display_language
}

check_workload_values() {
  "$twin/tests/workload_table" >"$scratch/table-linux.txt"
  win "$windows/tests/workload_table.exe" >"$scratch/table-windows.txt"
  expect "every loop stores the same values ($(wc -l <"$scratch/table-linux.txt") rows)" \
    diff -u "$scratch/table-linux.txt" "$scratch/table-windows.txt"
}

check_cli_json() {
  local type status w l runs='[.runs[] | {mode, test_type, operations, threads, results}]'
  for type in default "integer arithmetic" "floating point arithmetic" trigonometric \
    "branch prediction and control" "bitwise logic"; do
    status=0
    win --once "$cli" --type "$type" --operations 12345 --json >"$scratch/cli-windows.json" \
      2>"$scratch/cli-windows.err" || status=$?
    if [ "$status" = 0 ] && jq -e . "$scratch/cli-windows.json" >/dev/null; then
      "$twin/zentaro-cli" --type "$type" --operations 12345 --json >"$scratch/cli-linux.json"
      w="$(jq -c "$runs" "$scratch/cli-windows.json")"
      l="$(jq -c "$runs" "$scratch/cli-linux.json")"
      if [ "$w" = "$l" ]; then
        pass "$type: $(jq -c '[.runs[].results[0]] | unique' "$scratch/cli-windows.json")"
      else
        fail "$type: Windows $w, Linux $l"
      fi
    else
      fail "$type: exit status $status, no valid JSON"
      head -c 2000 "$scratch/cli-windows.json" "$scratch/cli-windows.err"
    fi
  done
}

check_cli_info() {
  local cpu_name base_mhz cores info="$scratch/info.json"
  cpu_name="$(processor_value ProcessorNameString)"
  base_mhz="$(($(processor_value '~MHz')))"
  cores="$(physical_cores)"
  win --once "$cli" --info --json >"$info"
  expect "processor name as Wine's registry has it: $cpu_name" \
    json --arg v "$cpu_name" '.machine.cpu_name == $v' "$info"
  expect "base speed from the registry: $base_mhz MHz" \
    json --arg v "$base_mhz MHz" '.machine.base_speed == $v' "$info"
  expect "architecture x64, $(nproc) threads" \
    json --argjson n "$(nproc)" '.machine.architecture == "x64" and .machine.threads == $n' "$info"
  expect "current speed from WMI: $(jq -r .machine.current_speed "$info")" \
    json '.machine.current_speed | test("^[0-9]+ MHz$")' "$info"
  expect "physical cores as the Linux build counts them: $cores" \
    json --argjson n "$cores" '.machine.physical_cores == $n' "$info"
  win --once "$cli" --info >"$scratch/info.txt"
  expect "plain --info shows the same facts" grep -qxF "CPU Name: $cpu_name" "$scratch/info.txt"
}

check_version_info() {
  local version
  "$twin/tests/version_strings" "$twin/zentaro-cli" >"$scratch/version-linux.txt"
  win "$windows/tests/version_strings.exe" "$(winpath "$cli")" >"$scratch/version-windows.txt"
  # The file names differ by the suffix, and only they.
  expect "the Windows resource holds the Linux build's identity" \
    diff -u <(grep -v '^OriginalFileName=' "$scratch/version-linux.txt") \
    <(grep -v '^OriginalFileName=' "$scratch/version-windows.txt")
  expect "original file name zentaro-cli.exe" \
    grep -qx 'OriginalFileName=zentaro-cli.exe' "$scratch/version-windows.txt"
  version="$(win --once "$cli" --version)"
  expect "--version: $version" test "$version" = "$("$twin/zentaro-cli" --version)"
}

check_cli_arguments() {
  local earlier="$scratch/résultat 日本.json" status message
  "$twin/zentaro-cli" --single --operations 20000000 --json >"$earlier"
  compares_with_wide_name() {
    win --once "$cli" --single --operations 20000000 --quiet --compare "$(winpath "$earlier")" |
      grep -q '^Compared with .*résultat 日本\.json'
  }
  expect "--compare with a file name beyond the ANSI code page" compares_with_wide_name
  status=0
  message="$(win --once "$cli" --compare "$(winpath "$scratch/missing.json")" 2>&1 >/dev/null)" ||
    status=$?
  expect "a missing --compare file: exit 2, \"$message\"" \
    test "$status" = 2 -a -n "$(grep -F 'No such file or directory' <<<"$message")"
  status=0
  win --once "$cli" --length 0 >/dev/null 2>&1 || status=$?
  expect "bad arguments: exit 2" test "$status" = 2
}

# Single- and multi-core runs in turn, each started once: a run that hangs,
# dies or fails is a failure, not a start to be made again.
check_cli_soak() {
  local runs="${ZENTARO_WINE_SOAK_RUNS:-200}" i mode status failures=0 busy=() started="$SECONDS"
  for i in 1 2; do
    (while :; do :; done) &
    busy+=("$!")
  done
  for ((i = 1; i <= runs; i++)); do
    mode=--single
    [ $((i % 2)) = 0 ] && mode=--multi
    status=0
    win --once "$cli" --type "integer arithmetic" --operations 12345 --json "$mode" \
      >"$scratch/soak.json" 2>"$scratch/soak.err" || status=$?
    if [ "$status" != 0 ] || ! jq -e \
      '.runs | length == 1 and all(.status == "completed" or .status == "too_short")' \
      "$scratch/soak.json" >/dev/null 2>&1; then
      failures=$((failures + 1))
      echo "       run $i ($mode): exit status $status, $(wc -c <"$scratch/soak.json") bytes," \
        "$(head -c 300 "$scratch/soak.err")"
    fi
  done
  kill "${busy[@]}"
  wait "${busy[@]}" 2>/dev/null || true
  expect "$runs runs beside two busy loops in $((SECONDS - started)) s: $failures failed, hung or died" \
    test "$failures" = 0
}

check_loops_scalar() {
  local engine loop code
  engine="$(find "$windows/src/engine" -name 'workloads.cpp.obj' | head -n 1)"
  loop_code() { # the disassembly of one loop function, found by its name
    local symbol
    symbol="$(x86_64-w64-mingw32-nm "$engine" | awk -v f="$1" '$2 == "t" && $3 ~ f {print $3}')"
    [ -n "$symbol" ] || return 0
    x86_64-w64-mingw32-objdump -d --no-show-raw-insn --disassemble="$symbol" "$engine" |
      sed -n '/>:$/,$p' |
      grep -Ev 'xor[a-z]* +(%[xy]mm[0-9]+),\1$' # zeroing a register is no vector work
  }
  # Packed arithmetic on several lanes at once, in SSE or AVX spelling.
  local vector_ops='\s(v?(add|sub|mul|div|sqrt|min|max|and|or|xor)p[sd]|v?p(add|sub|mul|sll|srl|xor|or|and)[bwdq]?|vfmadd)'
  for loop in DefaultChunk IntegerChunk FloatingPointChunk TrigonometricChunk BranchChunk BitwiseChunk; do
    code="$(loop_code "$loop")"
    if [ -z "$code" ]; then
      fail "$loop: not found in $engine"
    elif grep -Eq "$vector_ops" <<<"$code"; then
      fail "$loop: vector instructions"
    elif ! grep -Eq '\sj(ne|nz)\s' <<<"$code"; then
      fail "$loop: no loop branch"
    else
      pass "$loop: scalar loop ($(grep -cE '^\s+[0-9a-f]+:' <<<"$code") instructions)"
    fi
  done
  code="$(loop_code BranchChunk)"
  branches_on_low_bit() {
    grep -Eq 'test +\$0x1,' <<<"$code" && grep -Eq '\sj(e|ne|z|nz)\s' <<<"$code" &&
      ! grep -Eq '\scmov' <<<"$code"
  }
  expect "BranchChunk: a conditional branch on the low bit, no conditional move" branches_on_low_bit
}

case "$check" in
  platform) check_platform ;;
  display-language) check_display_language ;;
  workload-values) check_workload_values ;;
  cli-json) check_cli_json ;;
  cli-info) check_cli_info ;;
  version-info) check_version_info ;;
  cli-arguments) check_cli_arguments ;;
  cli-soak) check_cli_soak ;;
  loops-scalar) check_loops_scalar ;;
  *) echo "no such check: $check" >&2; exit 2 ;;
esac
exit "$failed"
