# Functions only, read by the Wine checks (checks.sh, installer_checks.sh,
# window_checks.sh): each finding is a line "PASS ..." or "FAIL! ...", and
# $failed is 1 once one failed. The reader sets $toolbox first.
failed=0
pass() { echo "PASS   $1"; }
fail() { failed=1; echo "FAIL!  $1"; }
expect() { # expect NAME COMMAND...: the command's success is the finding
  local name="$1"
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}
win() { "$toolbox" win "$@"; }
winpath() { "$toolbox" winpath "$1"; }
