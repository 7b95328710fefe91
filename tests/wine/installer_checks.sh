#!/usr/bin/env bash
# Checks of the Windows installer, one CTest test each (tests/wine/CMakeLists.txt):
#
#   installer_checks.sh CHECK WINDOWS_BUILD WORK
#
# WINDOWS_BUILD is the cross build's folder, WORK a folder of the checks' own in
# it. Each check prints a line per finding ("PASS ..." or "FAIL! ...") and exits
# 1 when one failed.
#   make      cpack makes this version's installer, and an earlier version's
#             from a copy of the staged files with odd names added (blanks, "$",
#             quotes, letters beyond ASCII, an empty folder)
#   names     staged folders Windows cannot hold are refused, with every reason
#   file      the installer's version information and icon
#   install   in a Wine prefix of its own (never the tests' shared one): no
#             installation on Windows 7 or while the window program runs; the
#             earlier version, then this one over it; the installation, its
#             uninstaller and uninstall entry; the uninstaller refusing while the
#             program runs; the quiet uninstallation leaving nothing but the
#             user's settings
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 CHECK WINDOWS_BUILD WORK" >&2; exit 2; }
check="$1" windows="$2" work="$3"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
toolbox="$source_dir/scripts/toolbox"
export LC_ALL=C.UTF-8
# Wine shows nothing on the caller's screen; only the window check, run on an
# X server of its own, keeps the display that server gives it.
[ "$check" = window ] || export DISPLAY=""

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/findings.sh"
# The data of value $1 in the output of "reg query" on standard input.
reg_field() { sed -n "s/^    $1    REG_[A-Z_]*    //p"; }

version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$windows/CPackConfig.cmake")"
earlier_version=0.9
name="zentaro-$version-setup"
setup="$work/$name.exe"
earlier_setup="$work/earlier/zentaro-$earlier_version-setup.exe"
# What cpack staged and the installer holds.
stage="$work/_CPack_Packages/win64/NSIS/$name"
earlier_stage="$work/earlier-stage"
icon="$(sed -n 's/^set(CPACK_ZENTARO_ICON "\(.*\)")$/\1/p' "$windows/CPackConfig.cmake")"
odd_names=("Languages/Ünïcode \$INSTDIR 日本.lang.txt" "it's a \`quoted\` (1) & 100%.txt"
  "Old Plugins/deep/a b/\$1.dll" "no-dot")

check_make() {
  rm -rf "$work"
  mkdir -p "$work"
  local status=0
  (cd "$windows" && timeout 900 cpack -B "$work" -D CPACK_ZENTARO_DIST=) || status=$?
  expect "cpack makes $name.exe (status $status)" test "$status" = 0 -a -f "$setup"
  [ -d "$stage" ] || return 0
  # The earlier version: the same files and more, installed from a folder.
  cp -a "$stage" "$earlier_stage"
  local rel
  for rel in "${odd_names[@]}"; do
    mkdir -p "$earlier_stage/$(dirname "$rel")"
    printf 'earlier version: %s\n' "$rel" >"$earlier_stage/$rel"
  done
  mkdir -p "$earlier_stage/Old Plugins/empty folder"
  status=0
  (cd "$windows" && timeout 900 cpack -B "$work/earlier" -D CPACK_ZENTARO_DIST= \
    -D CPACK_INSTALL_CMAKE_PROJECTS= -D "CPACK_INSTALLED_DIRECTORIES=$earlier_stage;." \
    -D CPACK_PACKAGE_VERSION=$earlier_version \
    -D CPACK_PACKAGE_FILE_NAME="zentaro-$earlier_version-setup") || status=$?
  expect "cpack makes an earlier version's installer with odd names (status $status)" \
    test "$status" = 0 -a -f "$earlier_setup"
}

check_names() {
  local bad="$scratch/bad-stage" status reasons
  mkdir -p "$bad/Languages" "$bad/deep/NUL.d" "$bad/dots./x"
  touch "$bad/zentaro-cli.exe" "$bad/a:b.txt" "$bad/CON.txt" "$bad/trailing." "$bad/blank " \
    "$bad/Languages/Mixed.txt" "$bad/Languages/mixed.TXT" "$bad/START.BAT" \
    "$bad/Uninstall Zentaro.exe" "$bad/\${NSISDIR}.txt" "$bad/tab	name" "$bad/deep/NUL.d/ok.txt"
  ln -s zentaro-cli.exe "$bad/link.exe"
  status=0
  reasons="$("$source_dir/packaging/windows/makensis-twice.sh" --check-stage "$bad" 2>&1)" || status=$?
  printf '%s\n' "$reasons"
  expect "a folder with names Windows cannot take is refused (status $status)" test "$status" = 1
  local rel
  for rel in a:b.txt CON.txt trailing. "blank " Languages/mixed.TXT START.BAT \
    "Uninstall Zentaro.exe" "\${NSISDIR}.txt" "tab	name" deep/NUL.d dots./x link.exe; do
    expect "reported: $rel" grep -qF "  $rel: " <<<"$reasons"
  done
  expect "not reported: zentaro-cli.exe, Languages/Mixed.txt" \
    eval '! grep -qE "^  (zentaro-cli.exe|Languages/Mixed.txt): " <<<"$reasons"'

  mkdir -p "$scratch/prefixed-stage/bin"
  touch "$scratch/prefixed-stage/bin/zentaro-cli.exe"
  status=0
  reasons="$("$source_dir/packaging/windows/makensis-twice.sh" --check-stage "$scratch/prefixed-stage" 2>&1)" ||
    status=$?
  expect "refused: the programs under bin/ (status $status)" \
    eval 'test "$status" = 1 && grep -q "neither zentaro.exe nor zentaro-cli.exe" <<<"$reasons"'
  status=0
  "$source_dir/packaging/windows/makensis-twice.sh" --check-stage "$stage" || status=$?
  expect "the staged installation itself is taken (status $status)" test "$status" = 0
}

# The icon resource read back has the icon file's images (NSIS orders and pads
# them its own way, so the files themselves differ).
same_icon() { # same_icon EXE
  local given="$scratch/icon-given" read="$scratch/icon-read"
  rm -rf "$given" "$read"
  mkdir -p "$given" "$read"
  cp "$icon" "$given/icon.ico"
  wrestool -x -t 14 "$1" >"$read/icon.ico" 2>/dev/null || return 1
  (cd "$given" && icotool -x icon.ico && rm icon.ico) &&
    (cd "$read" && icotool -x icon.ico && rm icon.ico) && diff -r "$given" "$read" >/dev/null
}

check_file() {
  win "$windows/tests/version_strings.exe" "$(winpath "$setup")" >"$scratch/setup-version.txt" || true
  local line
  for line in "ProductName=Zentaro" "CompanyName=KESTRIX" "ProductVersion=$version" \
    "FileVersion=$version" "LegalCopyright=Copyright © 2025 KESTRIX" \
    "OriginalFileName=$name.exe" "FileDescription=Zentaro Setup"; do
    expect "$line" grep -qxF "$line" "$scratch/setup-version.txt"
  done
  if [ -n "$icon" ]; then
    expect "the installer carries $(basename "$icon")" same_icon "$setup"
  else
    echo "SKIP   the installer's icon: drawn only by a build with Qt"
  fi
}

# Two helpers, made with NSIS too. holder.exe stands in for the running window
# program: it holds the program's mutex while run.flag exists (a minute at
# most), after writing ready.flag. run.exe runs the command line in
# command.txt as it is and ends with its exit status: Wine would quote an
# argument with blanks, and the uninstaller takes "_?=" only unquoted.
make_helpers() {
  helpers="$scratch/helpers"
  mkdir -p "$helpers"
  cat >"$helpers/holder.nsi" <<'EOF'
Unicode true
Target amd64-unicode
OutFile "holder.exe"
SilentInstall silent
RequestExecutionLevel user
Section
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "KESTRIX_Zentaro") p .r0'
  FileOpen $1 "$EXEDIR\ready.flag" w
  FileClose $1
  StrCpy $2 0
  loop:
    IfFileExists "$EXEDIR\run.flag" 0 done
    Sleep 100
    IntOp $2 $2 + 1
    IntCmp $2 600 done loop done
  done:
SectionEnd
EOF
  cat >"$helpers/run.nsi" <<'EOF'
Unicode true
Target amd64-unicode
OutFile "run.exe"
SilentInstall silent
RequestExecutionLevel user
Section
  FileOpen $0 "$EXEDIR\command.txt" r
  FileRead $0 $1
  FileClose $0
  ClearErrors
  ExecWait $1 $2
  IfErrors 0 +2
    StrCpy $2 255
  SetErrorLevel $2
SectionEnd
EOF
  (cd "$helpers" && makensis -V2 holder.nsi && makensis -V2 run.nsi)
}
run_command_line() { # run_command_line LINE: exit status of the Windows command line
  printf '%s' "$1" >"$helpers/command.txt"
  win --once --timeout 120 "$helpers/run.exe"
}
holder_pid=""
start_holder() {
  rm -f "$helpers/ready.flag"
  touch "$helpers/run.flag"
  timeout 90 wine "$helpers/holder.exe" &
  holder_pid=$!
  local deadline=$((SECONDS + 60))
  while [ ! -f "$helpers/ready.flag" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
  [ -f "$helpers/ready.flag" ]
}
stop_holder() {
  rm -f "$helpers/run.flag"
  wait "$holder_pid" || true
}
windows_version() { # windows_version win7|win10
  win reg add 'HKCU\Software\Wine' /v Version /d "$1" /f >/dev/null
}

# The installed window program starts and shows its window; run on an X
# server of its own (toolbox xvfb), with Wine's session started there.
shows_window() { # shows_window INSTALLED
  "$toolbox" wine-stop
  (cd "$1" && ZENTARO_SERVER_HOST=127.0.0.1:9 exec timeout 300 wine zentaro.exe >/dev/null 2>&1) &
  local program=$! deadline=$((SECONDS + 120)) shown=1
  while [ "$SECONDS" -lt "$deadline" ]; do
    if [ -n "$(xdotool search --onlyvisible --name '^KESTRIX - Zentaro$' 2>/dev/null || true)" ]; then
      shown=0
      break
    fi
    sleep 0.5
  done
  "$toolbox" wine-stop
  wait "$program" || true
  return "$shown"
}

check_install() {
  export WINEPREFIX="$work/wine-prefix"
  "$toolbox" wine-prefix --fresh "$WINEPREFIX"
  # Wine's menu builder would turn the Start-menu shortcut into a desktop
  # entry in the user's home.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  trap '"$toolbox" wine-stop; rm -rf "$scratch"' EXIT
  make_helpers
  local drive_c="$WINEPREFIX/drive_c"
  local installed="$drive_c/Program Files/KESTRIX/Zentaro"
  local installed_win='C:\Program Files\KESTRIX\Zentaro'
  local uninstaller="$installed/Uninstall Zentaro.exe"
  local shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zentaro.lnk"
  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KESTRIX Zentaro'
  local settings='HKCU\Software\KESTRIX\Zentaro\Settings'
  local status

  echo "== Where it does not install"
  # A refusal writes nothing and ends with status 2: --once, or it would be
  # taken for a start Wine lost.
  windows_version win7
  status=0
  win --once --timeout 120 "$setup" /S || status=$?
  expect "on Windows 7 the installer stops with status 2 (it ended with $status), installs nothing" \
    test "$status" = 2 -a ! -e "$installed"
  windows_version win10
  local reported
  reported="$(win cmd /c ver | sed '/^$/d')"
  expect "the prefix plays Windows 10 now: $reported" grep -q ' 10\.' <<<"$reported"
  if start_holder; then
    status=0
    win --once --timeout 120 "$setup" /S || status=$?
    expect "while the program runs the installer stops with status 2 (it ended with $status) and installs nothing" \
      test "$status" = 2 -a ! -e "$installed"
    stop_holder
  else
    fail "the stand-in for the running program did not start"
  fi

  echo "== An earlier version with odd names, then this one over it"
  status=0
  win --timeout 120 "$earlier_setup" /S || status=$?
  expect "the earlier version installs (status $status)" test "$status" = 0
  expect "every file and folder of the earlier version, odd names and an empty folder too, installed as staged" \
    diff -r --exclude="Uninstall Zentaro.exe" "$earlier_stage" "$installed"
  # A file of the user's in a folder of the program's.
  [ ! -d "$installed/Languages" ] || echo "the user's own" >"$installed/Languages/Mine.lang.txt"
  status=0
  win --timeout 120 "$setup" /S || status=$?
  expect "this version installs over it (status $status)" test "$status" = 0
  expect "the user's file stays" test -f "$installed/Languages/Mine.lang.txt"
  rm -f "$installed/Languages/Mine.lang.txt"
  local rel earlier_left=()
  for rel in "${odd_names[@]}" "Old Plugins"; do
    [ ! -e "$installed/$rel" ] || earlier_left+=("$rel")
  done
  expect "the earlier version's own files and folders are gone${earlier_left[*]:+: ${earlier_left[*]}}" \
    test ${#earlier_left[@]} = 0

  echo "== The installation"
  expect "every staged file and folder, the same bytes, in $installed_win ($(find "$stage" -type f | wc -l) files)" \
    diff -r --exclude="Uninstall Zentaro.exe" "$stage" "$installed"
  expect "the uninstaller" test -f "$uninstaller"
  # The uninstaller speaks of itself, not of the setup file that brought it.
  win "$windows/tests/version_strings.exe" "$(winpath "$uninstaller")" >"$scratch/uninstaller-version.txt" || true
  local line
  for line in "FileDescription=Zentaro Uninstaller" "OriginalFileName=Uninstall Zentaro.exe" \
    "ProductName=Zentaro" "ProductVersion=$version"; do
    expect "uninstaller: $line" grep -qxF "$line" "$scratch/uninstaller-version.txt"
  done
  if [ -n "$icon" ]; then
    expect "the uninstaller carries the icon" same_icon "$uninstaller"
  fi

  # Only in the 64-bit view of the registry.
  local entry icon_file kib actual value
  entry="$(win reg query "$key" /reg:64 || true)"
  if [ -f "$stage/zentaro.exe" ]; then icon_file="zentaro.exe"; else icon_file="Uninstall Zentaro.exe"; fi
  kib="$(find "$installed" -type f ! -name 'Uninstall Zentaro.exe' -printf '%s\n' |
    awk '{ s += $1 } END { printf "%d", (s + 1023) / 1024 }')"
  while IFS='|' read -r name value; do
    actual="$(reg_field "$name" <<<"$entry")"
    case "$value" in 0x*) actual="$((actual))"; value="$((value))" ;; esac
    expect "uninstall entry $name: $actual" test "$actual" = "$value"
  done <<EOF
DisplayName|Zentaro
DisplayVersion|$version
Publisher|KESTRIX
DisplayIcon|$installed_win\\$icon_file
InstallLocation|$installed_win
UninstallString|"$installed_win\\Uninstall Zentaro.exe"
QuietUninstallString|"$installed_win\\Uninstall Zentaro.exe" /S
EstimatedSize|$(printf '0x%x' "$kib")
NoModify|0x1
NoRepair|0x1
EOF
  no_entry() { ! win --once reg query "$key" "$1" >/dev/null 2>&1; }
  expect "the uninstall entry is not in the 32-bit registry" no_entry /reg:32

  if [ -f "$stage/zentaro.exe" ]; then
    points_to_program() {
      local text
      text="$(strings -a "$shortcut"; strings -a -el "$shortcut")"
      grep -qF "$installed_win\\zentaro.exe" <<<"$text"
    }
    expect "Start-menu shortcut Zentaro to $installed_win\\zentaro.exe" points_to_program
  else
    expect "no Start-menu shortcut: no zentaro.exe staged" test ! -e "$shortcut"
  fi

  # The program shows the first two numbers of the version its file carries.
  local cli_version
  cli_version="$(win "$installed/zentaro-cli.exe" --version 2>&1 || true)"
  expect "installed zentaro-cli.exe --version: $cli_version" \
    test "$cli_version" = "KESTRIX - Zentaro $(cut -d. -f1-2 <<<"$version")"

  if [ -f "$installed/zentaro.exe" ]; then
    expect "the installed zentaro.exe starts and shows its window" \
      "$toolbox" xvfb --screen 1024x768x24 "$0" window "$windows" "$installed"
  else
    echo "SKIP   the installed zentaro.exe's window: no zentaro.exe staged"
  fi

  echo "== Uninstalling"
  if start_holder; then
    status=0
    run_command_line "\"$installed_win\\Uninstall Zentaro.exe\" /S _?=$installed_win" || status=$?
    removes_nothing() {
      test "$status" = 2 && test -f "$uninstaller" && ! no_entry /reg:64 &&
        diff -r --exclude="Uninstall Zentaro.exe" "$stage" "$installed"
    }
    expect "while the program runs the uninstaller stops with status 2 (it ended with $status) and removes nothing" \
      removes_nothing
    stop_holder
  else
    fail "the stand-in for the running program did not start"
  fi

  win reg add "$settings" /v Language /t REG_SZ /d German /f >/dev/null
  [ ! -d "$installed" ] ||
    printf '@echo off\r\nstart "" "%s\\zentaro.exe"\r\n' "$installed_win" >"$installed/start.bat"
  # As the system does it: the quiet command line of the uninstall entry. The
  # uninstaller copies itself away and returns at once; the copy's last step is
  # the maker's folder.
  local quiet program arguments
  quiet="$(reg_field QuietUninstallString <<<"$entry")"
  program="$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$quiet")"
  read -r -a arguments <<<"${quiet:${#program}+2}"
  status=0
  win --timeout 120 "$program" "${arguments[@]}" || status=$?
  expect "the uninstaller starts (status $status)" test "$status" = 0
  local deadline=$((SECONDS + 60))
  while [ -e "$drive_c/Program Files/KESTRIX" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.5; done
  timeout 60 wineserver -w || true
  local left
  left="$(find "$drive_c/Program Files/KESTRIX" 2>/dev/null | sed "s|^$drive_c/||" | head -n 5 | tr '\n' ' ' || true)"
  expect "nothing left in Program Files${left:+: $left}" test ! -e "$drive_c/Program Files/KESTRIX"
  expect "the Start-menu shortcut is gone" test ! -e "$shortcut"
  expect "the uninstall entry is gone" no_entry /reg:64
  local kept
  kept="$(win reg query "$settings" /v Language 2>/dev/null || true)"
  expect "the user's settings stay" grep -q 'Language    REG_SZ    German' <<<"$kept"
}

case "$check" in
  make) check_make ;;
  names) check_names ;;
  file) check_file ;;
  install) check_install ;;
  # Internal: run by check_install on an X server of its own.
  window) shows_window "$work"; exit ;;
  *) echo "unknown check: $check" >&2; exit 2 ;;
esac
exit "$failed"
