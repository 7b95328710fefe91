#!/usr/bin/env bash
# What CPack runs instead of makensis (CPACK_NSIS_EXECUTABLE) to make the
# Windows installer from the script it filled in (NSIS.template.in):
#
#   makensis-twice.sh -VERSION           makensis's version, for CPack
#   makensis-twice.sh SCRIPT             the installer SCRIPT names
#   makensis-twice.sh --check-stage DIR  why DIR cannot be installed as it is
#
# It refuses a staged installation Windows could not hold (exit status 1, with
# every reason), works out what the script needs from it, and makes the
# installer in two passes: a writer of the uninstaller, run under Wine in a
# prefix of its own beside the script, then the installer carrying what it
# wrote. Every Wine call has a time limit.
set -euo pipefail

toolbox="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/toolbox"
export LC_ALL=C.UTF-8

# Why a staged path cannot be installed as it is; nothing when it can.
refusal() { # refusal RELATIVE-PATH
  local rel="$1" name lower parts
  case "$rel" in
    *[[:cntrl:]'<>:"\|?*']*) echo "a character Windows does not allow in a name"; return ;;
  esac
  IFS=/ read -r -a parts <<<"$rel"
  for name in "${parts[@]}"; do
    lower="${name,,}"
    if [[ "$name" == *[.\ ] ]]; then
      echo "a name ending in a dot or a blank, which Windows drops"
    elif [[ "$lower" =~ ^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$ ]]; then
      echo "a device name of Windows"
    elif [[ "$name" == *'${'* ]]; then
      # makensis would read it as one of its own names.
      echo "\"\${\" in a name"
    else
      continue
    fi
    return
  done
}

# check_stage DIR: exit status 1, with the reasons on standard error, when the
# folder cannot be installed as it is.
check_stage() {
  local from="$1" rel reason lower problems=()
  local -A spelled=()
  if [[ "$from" == *[\"$]* ]]; then
    echo "$from: the staged folder's path may hold no \" or \$" >&2
    return 1
  fi
  while IFS= read -r -d '' rel; do
    if [ -L "$from/$rel" ] || { [ ! -f "$from/$rel" ] && [ ! -d "$from/$rel" ]; }; then
      problems+=("$rel: a link or a special file, not a plain file or folder")
      continue
    fi
    reason="$(refusal "$rel")"
    [ -z "$reason" ] || problems+=("$rel: $reason")
    # Windows does not tell upper from lower case: two such names are one file.
    lower="${rel,,}"
    if [ -n "${spelled[$lower]:-}" ]; then
      problems+=("$rel: one name with ${spelled[$lower]} to Windows, which does not tell upper from lower case")
    fi
    spelled[$lower]="$rel"
    # The installer's own names in the program's folder.
    case "$lower" in
      "uninstall zentaro.exe" | start.bat)
        problems+=("$rel: the uninstaller's name, or the program's restart script's") ;;
    esac
  done < <(find "$from" -mindepth 1 -printf '%P\0' | LC_ALL=C sort -z)
  if [ ! -f "$from/zentaro.exe" ] && [ ! -f "$from/zentaro-cli.exe" ]; then
    problems+=("neither zentaro.exe nor zentaro-cli.exe at the top (the installation is one flat folder)")
  fi
  if [ ${#problems[@]} -gt 0 ]; then
    echo "$from cannot be installed as it is:" >&2
    printf '  %s\n' "${problems[@]}" >&2
    return 1
  fi
}

case "${1:-}" in
  -VERSION | /VERSION) exec makensis -VERSION ;;
  --check-stage)
    [ $# -eq 2 ] || { echo "usage: $0 --check-stage DIR" >&2; exit 2; }
    check_stage "$2"
    exit
    ;;
esac
# CPack names the script last.
[ $# -ge 1 ] || { echo "usage: $0 -VERSION | SCRIPT | --check-stage DIR" >&2; exit 2; }
given="${!#}"
work="$(cd "$(dirname "$given")" && pwd)"
stage="$(sed -n 's/^!define INST_DIR "\(.*\)"$/\1/p' "$given")"
version="$(sed -n 's/^!define ZENTARO_VERSION "\(.*\)"$/\1/p' "$given")"
[ -d "$stage" ] && [ -n "$version" ] || { echo "$given names no staged folder or no version" >&2; exit 1; }
check_stage "$stage"

# CPack writes the names to remove as they are; NSIS would read a "$" in one
# as a variable.
script="$work/zentaro.nsi"
sed '/^  ; Names from here$/,/^  ; Names to here$/ { s/\$/$$/g; s/"\$\$INSTDIR\\/"$INSTDIR\\/ }' \
  "$given" >"$script"

# Version information wants all four numbers; a missing one is 0.
IFS=. read -r -a numbers <<<"$version"
while [ ${#numbers[@]} -lt 4 ]; do numbers+=(0); done
quad="$(IFS=.; echo "${numbers[*]:0:4}")"
bytes="$(find "$stage" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%d", s }')"
defines=("-DZENTARO_VERSION_QUAD=$quad" "-DZENTARO_INSTALLED_KIB=$(((bytes + 1023) / 1024))")
[ ! -f "$stage/zentaro.exe" ] || defines+=(-DZENTARO_HAS_WINDOW_PROGRAM)
if [ -f "$stage/license.txt" ]; then
  # The licence page shows the text as it is: it wants CR LF.
  sed 's/\r$//; s/$/\r/' "$stage/license.txt" >"$work/license-crlf.txt"
  defines+=("-DZENTARO_LICENSE=$work/license-crlf.txt")
fi

writer="$work/uninstaller"
rm -rf "$writer"
mkdir -p "$writer"
makensis -INPUTCHARSET UTF8 -V2 "${defines[@]}" -DZENTARO_MAKE_UNINSTALLER \
  "-DZENTARO_WRITER=$writer/writer.exe" "$script"
# A prefix of its own, kept for the next time; nothing of Wine shows.
export WINEPREFIX="$work/wine-prefix" DISPLAY=""
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$toolbox" wine-prefix "$WINEPREFIX"
fi
status=0
"$toolbox" win --timeout 120 "$writer/writer.exe" >/dev/null || status=$?
"$toolbox" wine-stop
if [ ! -f "$writer/Uninstall Zentaro.exe" ]; then
  echo "the uninstaller's writer wrote no uninstaller under Wine (status $status)" >&2
  exit 1
fi
makensis -INPUTCHARSET UTF8 -V2 "${defines[@]}" \
  "-DZENTARO_UNINSTALLER_FILE=$writer/Uninstall Zentaro.exe" "$script"
