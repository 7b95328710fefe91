#!/usr/bin/env bash
# The real window program under Wine, on an X server of its own: one CTest
# test of the cross build with Qt for Windows (tests/wine/CMakeLists.txt).
#
#   window_checks.sh WINDOWS_BUILD LOCATOR_PLUGIN
#
# WINEPREFIX names the prefix the tests' fixture made. The controls are found
# by name: the program runs with the locator plugin (tests/wine/locator), which
# writes where each visible named control is on the screen and what it shows;
# the clicks and keys go through the X server and Wine as a user's would. Qt
# draws the menu bar inside the client area: the window is the form's
# 485 x 420 plus the menu bar.
#
# What is checked: the installed folder holds what the program needs and
# nothing more; the window appears with its title and size; a single-core and
# a multi-core run show their results and the rating bar; the Export window
# saves the report through the system's save dialog; the settings store is in
# the registry; a second copy starts while one runs; the About window's buttons
# show their captions; a language change writes start.bat, and the program
# comes back in the chosen language. Each finding is a line "PASS ..." or
# "FAIL! ..."; the exit status is 1 when one failed.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 WINDOWS_BUILD LOCATOR_PLUGIN" >&2; exit 2; }
windows="$1" locator_plugin="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
toolbox="$root/scripts/toolbox"
# On an X server of this test's own.
if [ -z "${ZENTARO_WINDOW_CHECKS_X:-}" ]; then
  exec "$toolbox" xvfb --screen 1280x800x24 env ZENTARO_WINDOW_CHECKS_X=1 "$0" "$@"
fi
export LC_ALL=C.UTF-8
# No server of the maker is contacted: the update check meets a closed port.
export ZENTARO_SERVER_HOST=127.0.0.1:9

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/findings.sh"

program="$scratch/Program Files/KESTRIX/Zentaro"
title='KESTRIX - Zentaro'

echo "== The window program: installed into $program"
rm -rf "$program"
cmake --install "$windows" --prefix "$program" >/dev/null
# Everything the program needs beside it, and nothing else.
installed_files() {
  (cd "$program" && find . -type f ! -path './Languages/*' | sed 's|^\./||' | LC_ALL=C sort)
}
expected_files="$(printf '%s\n' Qt6Core.dll Qt6Gui.dll Qt6Network.dll Qt6Widgets.dll \
  libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll license.txt \
  platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll \
  cli.md zentaro-cli.schema.json zentaro-cli.exe zentaro.exe | LC_ALL=C sort)"
expect "the installed folder: the programs, four Qt libraries, three plugins, the MinGW runtime, the guide to zentaro-cli" \
  test "$(installed_files)" = "$expected_files"
expect "the installed folder: the language files" \
  diff -q <(cd "$root/languages" && ls | grep -v CMakeLists.txt) <(ls "$program/Languages")
gui_subsystem() {
  local headers
  headers="$(x86_64-w64-mingw32-objdump -p "$program/zentaro.exe")"
  grep -Eq '^Subsystem\s+0+2\s' <<<"$headers"
}
expect "zentaro.exe is a window program (GUI subsystem)" gui_subsystem
win "$windows/tests/version_strings.exe" "$(winpath "$program/zentaro.exe")" >"$scratch/version-gui.txt"
expect "zentaro.exe carries the version information: $(grep -E '^(CompanyName|ProductName|FileVersion)=' "$scratch/version-gui.txt" | tr '\n' ' ')" \
  grep -qx 'OriginalFileName=zentaro.exe' "$scratch/version-gui.txt"

# The locator beside the installed program, where Qt looks for its plugins;
# every copy of the program, the one start.bat brings back too, writes to
# $dumps. Wine hands no QT_ variable of its caller on, but it gives every
# process the user's variables in the registry: the locator's is set there
# for this test only.
mkdir -p "$program/generic"
cp "$locator_plugin" "$program/generic/"
dumps="$scratch/locator"
mkdir -p "$dumps"
user_environment='HKCU\Environment'
forget_locator() {
  "$toolbox" win --once reg delete "$user_environment" /v QT_QPA_GENERIC_PLUGINS /f >/dev/null 2>&1 || true
}
trap 'forget_locator; rm -rf "$scratch"' EXIT
win --once reg add "$user_environment" /v QT_QPA_GENERIC_PLUGINS /t REG_SZ \
  /d "zentarolocator:$(winpath "$dumps")" /f >/dev/null

# Wine's desktop process, started with the prefix and no display, would keep
# every window of the session off the X server: a new session starts here
# (this test runs alone, so no other test's program is ended with it).
"$toolbox" wine-stop

# The visible windows with exactly this title, one id a line.
windows_titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
# Waits (at most $2 seconds) until there are $3 (default 1) windows titled $1;
# prints the newest one's id.
wait_for_window() {
  local deadline=$((SECONDS + $2)) ids
  while [ "$SECONDS" -lt "$deadline" ]; do
    ids="$(windows_titled "$1")"
    if [ "$(grep -c . <<<"$ids")" -ge "${3:-1}" ]; then
      tail -n 1 <<<"$ids"
      return 0
    fi
    sleep 0.5
  done
  return 1
}

# --- What the locator says. A copy of the program is known by its file,
# $dumps/locator-<process>.txt; a control by "<window>/<name>".
# new_copy KNOWN SECONDS: waits for a copy's file that is not in KNOWN (the
# files before it started) and shows a main window; prints the file.
new_copy() {
  local deadline=$((SECONDS + $2)) f
  while [ "$SECONDS" -lt "$deadline" ]; do
    for f in "$dumps"/locator-*.txt; do
      [ -f "$f" ] && ! grep -qxF "$f" <<<"$1" || continue
      if grep -q $'^TAppForm\t' "$f"; then echo "$f"; return 0; fi
    done
    sleep 0.5
  done
  return 1
}
copies() { ls "$dumps"/locator-*.txt 2>/dev/null || true; }
# The line of a control: "x y w h" then its text; nothing while it is not shown.
where() { awk -F'\t' -v p="$2" '$1 == p { print $3, $4, $5, $6; exit }' "$1" 2>/dev/null; }
text_of() { awk -F'\t' -v p="$2" '$1 == p { print $7; exit }' "$1" 2>/dev/null; }
# Waits (at most $3 seconds) until control $2 of copy $1 is shown.
wait_shown() {
  local deadline=$((SECONDS + $3))
  while [ -z "$(where "$1" "$2")" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.25
  done
}
# Waits (at most $4 seconds) until control $2 of copy $1 shows a text matching $3.
wait_text() {
  local deadline=$((SECONDS + $4))
  until grep -qE "$3" <<<"$(text_of "$1" "$2")"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.25
  done
}
# A click on the middle of control $2 of copy $1. Wine takes the first click
# on a window that is not active to activate it, so the window's left edge is
# clicked first (not a menu's, where that would choose an item).
click_control() {
  local x y w h window wx wy ww wh class
  read -r x y w h <<<"$(where "$1" "$2")"
  [ -n "$x" ] || { echo "       not shown: $2" >&2; return 1; }
  window="${2%%/*}"
  class="$(awk -F'\t' -v p="$window" '$1 == p { print $2; exit }' "$1")"
  if [ "$class" != QMenu ]; then
    read -r wx wy ww wh <<<"$(where "$1" "$window")"
    xdotool mousemove "$((wx + 2))" "$((wy + wh / 2))" click 1 2>/dev/null
  fi
  xdotool mousemove "$((x + w / 2))" "$((y + h / 2))" click 1 2>/dev/null
}
# Opens menu $2 of copy $1's main window and chooses its item $3.
choose() {
  click_control "$1" "TAppForm/$2" && wait_shown "$1" "$2/$3" 10 && click_control "$1" "$2/$3"
}

# --- What the screen shows, for what only pixels tell.
# The colour of one screen pixel, as "r,g,b".
pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*srgb(\([0-9]*,[0-9]*,[0-9]*\)).*/\1/p'
}
mostly_red() {
  local r g b
  IFS=, read -r r g b <<<"$(pixel "$1" "$2")"
  [ -n "$r" ] && [ "$r" -ge 200 ] && [ "$g" -le 80 ] && [ "$b" -le 80 ]
}
# How many pixels of the screen area $1 (WxH+X+Y) are caption-coloured: near
# white (the About window's captions) and at least 100 of 255 apart in
# brightness from the area's most common shade, the button's face. White on a
# light face, as a native style paints it, counts nothing.
caption_pixels() {
  import -window root -crop "$1" -depth 8 txt:- 2>/dev/null |
    sed -n 's/^[0-9]*,[0-9]*: *(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' |
    awk '{ shade[NR] = int((299 * $1 + 587 * $2 + 114 * $3) / 1000); count[shade[NR]]++ }
      END {
        best = -1
        for (s in count) if (count[s] > best) { best = count[s]; face = s }
        n = 0
        for (i = 1; i <= NR; i++) {
          d = shade[i] - face
          if ((d >= 100 || d <= -100) && shade[i] >= 200) n++
        }
        print n + 0
      }'
}
# The inside of control $2 of copy $1, 3 pixels in from its frame, as WxH+X+Y.
inside() {
  local x y w h
  read -r x y w h <<<"$(where "$1" "$2")"
  [ -n "$x" ] && echo "$((w - 6))x$((h - 6))+$((x + 3))+$((y + 3))"
}
registry_value() { # KEY NAME: the value's data, empty when missing
  "$toolbox" win --once reg query "$1" /v "$2" 2>/dev/null |
    sed -n "s/^    $2    REG_[A-Z_]*    //p"
}
# With ZENTARO_SHOTS=folder, pictures of the screen at the steps that click.
shot() { [ -z "${ZENTARO_SHOTS:-}" ] || import -window root "$ZENTARO_SHOTS/$1.png" 2>/dev/null || true; }
# Waits (at most $2 seconds) until process $1 (as X knows it) has ended; a
# program that closed its window must not stay behind, holding its files.
process_ends() {
  local deadline=$((SECONDS + $2))
  [ -n "$1" ] || return 1
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.5
  done
}
start_program() {
  (cd "$program" && exec timeout 600 wine zentaro.exe >/dev/null 2>&1) &
  disown
}

echo "== The window program under Wine on X display $DISPLAY"
start_program
main="$(new_copy "" 120 || true)"
main_window="$(wait_for_window "$title" 30 || true)"
if [ -z "$main" ] || [ -z "$main_window" ]; then
  fail "the window \"$title\" did not appear within 120 s (or its controls could not be located)"
  exit 1
fi
pass "the window \"$title\" appeared"
geometry="$(xdotool getwindowgeometry "$main_window" | sed -n 's/.*Geometry: //p')"
# The menu bar's height follows its font; the form below it is fixed.
menu_bar=$((${geometry#*x} - 420))
expect "client area $geometry: the form's 485 x 420 and a menu bar of $menu_bar" \
  test "${geometry%x*}" = 485 -a "$menu_bar" -ge 15 -a "$menu_bar" -le 25

click_control "$main" TAppForm/Button1
speed='^[0-9.,]+ million ops/sec$'
expect "a single-core run shows its result: $(wait_text "$main" TAppForm/Label7 "$speed" 120; text_of "$main" TAppForm/Label7)" \
  wait_text "$main" TAppForm/Label7 "$speed" 1
# The bar's left end is red: the rating bar is drawn, not only placed.
rating_bar_drawn() {
  local x y w h
  wait_shown "$main" TAppForm/Panel5 10 || return 1
  read -r x y w h <<<"$(where "$main" TAppForm/Panel5)"
  mostly_red "$((x + 4))" "$((y + h / 2))"
}
expect "a single-core run shows its rating bar" rating_bar_drawn
click_control "$main" TAppForm/Button2
expect "a multi-core run shows its result: $(wait_text "$main" TAppForm/Label11 "$speed" 120; text_of "$main" TAppForm/Label11)" \
  wait_text "$main" TAppForm/Label11 "$speed" 1
sleep 1
import -window "$main_window" "$scratch/screenshot-windows.png"
cp "$scratch/screenshot-windows.png" "$windows/screenshot-windows.png"

echo "== Export and the system's save dialog"
report="$scratch/report.txt"
rm -f "$report" # a report of an earlier check would bring the question to replace it
click_control "$main" TAppForm/ButtonShare
if ! wait_shown "$main" TFormShare/Button1 30; then
  fail "the Export window did not open"
else
  pass "the Export window opened"
  click_control "$main" TFormShare/Button1
  # The system's dialog, not the program's: its file name field has the
  # keyboard when it opens.
  save_dialog="$(wait_for_window "Save As" 30 || true)"
  sleep 2
  shot save-dialog
  [ -z "$save_dialog" ] || xdotool windowfocus "$save_dialog" 2>/dev/null || true
  xdotool key ctrl+a 2>/dev/null
  xdotool type --delay 20 "$(winpath "$report")" 2>/dev/null
  xdotool key Return 2>/dev/null
  deadline=$((SECONDS + 30))
  while [ ! -s "$report" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.5; done
  expect "the report is saved, lines ending in CR LF" grep -q $'\r$' "$report"
  expect "the report holds the single-core result: $(grep -a 'Single-Core' "$report" | tr -d '\r')" \
    grep -aqE '^Single-Core: [0-9.,]+ million ops/sec'$'\r''?$' "$report"
  expect "the report holds the multi-core result: $(grep -a 'Multi-Core' "$report" | tr -d '\r')" \
    grep -aqE '^Multi-Core: [0-9.,]+ million ops/sec'$'\r''?$' "$report"
  click_control "$main" TFormShare/Panel1 || true
  xdotool key Escape 2>/dev/null
fi

echo "== The settings store in the registry"
settings_key='HKCU\Software\KESTRIX\Zentaro\Settings'
deadline=$((SECONDS + 30))
while [ -z "$(registry_value "$settings_key" LastUpdateCheckCount)" ] && [ "$SECONDS" -lt "$deadline" ]; do
  sleep 1
done
expect "$settings_key holds the day's check: $(registry_value "$settings_key" LastUpdateCheck), count $(registry_value "$settings_key" LastUpdateCheckCount)" \
  test -n "$(registry_value "$settings_key" LastUpdateCheck)"

echo "== A second copy while one runs"
start_program
second_copy="$(new_copy "$(copies)" 120 || true)"
second="$(wait_for_window "$title" 30 2 || true)"
expect "a second copy starts and shows its window" test -n "$second_copy" -a -n "$second"
if [ -n "$second" ] && [ -n "$second_copy" ]; then
  second_pid="$(xdotool getwindowpid "$second" 2>/dev/null || true)"
  # The keys go to the window Wine has made active; a copy still starting may
  # not have taken them yet, so they are given again, three times at most.
  for attempt in 1 2 3; do
    click_control "$second_copy" TAppForm/Panel2
    xdotool key ctrl+q 2>/dev/null
    deadline=$((SECONDS + 10))
    while [ "$(windows_titled "$title" | grep -c .)" -gt 1 ] && [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.5
    done
    [ "$(windows_titled "$title" | grep -c .)" -gt 1 ] || break
  done
  expect "Ctrl+Q ends the second copy, the first stays" \
    test "$(windows_titled "$title" | grep -c .)" = 1
  expect "the second copy's process ends with its window" process_ends "$second_pid" 30
fi

echo "== The About window's buttons show their captions"
choose "$main" Help1 About1 || true
if ! wait_shown "$main" TAboutBox/BitBtn1 30; then
  fail "the About window did not open"
else
  sleep 1
  shot about
  ok_caption="$(caption_pixels "$(inside "$main" TAboutBox/BitBtn1)")"
  info_caption="$(caption_pixels "$(inside "$main" TAboutBox/BitBtn2)")"
  expect "the About window's OK shows its caption ($ok_caption caption pixels)" \
    test "${ok_caption:-0}" -ge 20
  expect "the About window's Info shows its caption and arrow ($info_caption caption pixels)" \
    test "${info_caption:-0}" -ge 20
  click_control "$main" TAboutBox/BitBtn1
  deadline=$((SECONDS + 30))
  while [ -n "$(where "$main" TAboutBox)" ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.5
  done
  expect "OK closes the About window" test -z "$(where "$main" TAboutBox)"
fi

echo "== A language change restarts the program in that language"
old_pid="$(xdotool getwindowpid "$(windows_titled "$title" | tail -n 1)" 2>/dev/null || true)"
choose "$main" Help1 Language1 || true
if ! wait_shown "$main" TTranslateForm/ComboBox1 30; then
  fail "the Language window did not open"
else
  shot language-window
  click_control "$main" TTranslateForm/ComboBox1
  sleep 1
  xdotool type --delay 50 German 2>/dev/null
  xdotool key Return 2>/dev/null
  expect "German is chosen in the list" wait_text "$main" TTranslateForm/ComboBox1 '^German$' 10
  shot language-chosen
  before_restart="$(copies)"
  click_control "$main" TTranslateForm/Button1
  # "Restart Application?", answered Yes.
  expect "the program asks before it restarts" wait_shown "$main" QMessageBox/Yes 30
  click_control "$main" QMessageBox/Yes || true
  shot after-yes
  # Told apart by process: the X server may give a new client the window
  # number an ended one had.
  old_window_shown() {
    local id
    for id in $(windows_titled "$title"); do
      [ "$(xdotool getwindowpid "$id" 2>/dev/null || true)" != "$old_pid" ] || return 0
    done
    return 1
  }
  deadline=$((SECONDS + 60))
  while [ -n "$old_pid" ] && old_window_shown && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.5
  done
  expect "the program's window closes for the restart" \
    eval '[ -n "$old_pid" ] && ! old_window_shown'
  expect "the program's process ends for the restart" process_ends "$old_pid" 30
  expect "start.bat written into the program's folder (CR LF, the program's path)" \
    grep -aqF "zentaro.exe"$'"\r' "$program/start.bat"
  restarted="$(new_copy "$before_restart" 120 || true)"
  expect "start.bat brings the program back" test -n "$restarted"
  expect "the language is kept in the settings: $(registry_value "$settings_key" Language)" \
    test "$(registry_value "$settings_key" Language)" = German.lang.txt
  if [ -n "$restarted" ]; then
    choose "$restarted" Help1 Language1 || true
    expect "the restarted program speaks German: its language window is \"$(wait_shown "$restarted" TTranslateForm 30; text_of "$restarted" TTranslateForm)\"" \
      test "$(text_of "$restarted" TTranslateForm)" = Sprache
  fi
fi

forget_locator
trap 'rm -rf "$scratch"' EXIT
"$toolbox" wine-stop
exit "$failed"
