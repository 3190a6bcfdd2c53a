# Helpers of the end-to-end tests, sourced by tests/e2e/*.sh. They run the
# real Parcella.exe under Wine in the prefix that scripts/test.sh prepared
# (WINEPREFIX, DISPLAY and a running wineserver), write its settings file
# before a run and check what it left behind.
#
# Expected from the environment: PARCELLA_EXE, PARCELLA_DRIVER, E2E_WORK
# (a folder of this test script), E2E_ARTEFACTS (where screenshots go).
set -uo pipefail

exe=${PARCELLA_EXE:?}
driver=${PARCELLA_DRIVER:-}
work=${E2E_WORK:?}
artefacts=${E2E_ARTEFACTS:-$E2E_WORK}
mkdir -p "$work/logs" "$artefacts"

user_folder=""
for folder in "$WINEPREFIX"/drive_c/users/*; do
  [[ -d $folder/AppData ]] && user_folder=$folder
done
[[ -n $user_folder ]] || { echo "no user folder in the Wine prefix" >&2; exit 1; }
# Beside the settings of every Windows user: AppData\Roaming\Morvane\<exe name>.
ini=$user_folder/AppData/Roaming/Morvane/Parcella/Parcella.ini

passed=0
failed=0
case_name=""
case_dir=""
case_failed=0
status=0

# --- cases ------------------------------------------------------------------

# run_case NAME COMMAND [ARGS...]: runs one case in a fresh folder of its
# own ($case_dir), with no settings file to begin with.
run_case() {
  case_name=$1
  shift
  case_dir=$work/cases/$case_name
  rm -rf "$case_dir"
  mkdir -p "$case_dir"
  rm -f "$ini"
  case_failed=0
  "$@"
  if ((case_failed)); then
    failed=$((failed + 1))
    echo "FAIL $case_name"
  else
    passed=$((passed + 1))
    echo "ok   $case_name"
  fi
}

fail() {
  echo "     $case_name: $*"
  case_failed=1
}

# Prints the tally; the exit status says whether every case passed.
finish() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
}

# --- the program --------------------------------------------------------------

# The Windows form of a Linux path.
# Only the line with the path: a program that an earlier case opened
# through the shell (the update's archive) may still write its complaint
# ("ShellExecuteEx fehlgeschlagen") into the same output.
win_path() {
  timeout 60 winepath -w "$1" | tr -d '\r' | grep -m1 '^[A-Za-z]:\\'
}

# How long a run of Parcella.exe may take, in seconds; a case with a big
# copy sets more.
parcella_limit=120

# parcella ARGS...: runs Parcella.exe to its end; its exit status in $status.
parcella() {
  status=0
  timeout "$parcella_limit" wine "$exe" "$@" >>"$work/logs/$case_name.out" 2>&1 || status=$?
  ((status != 124)) || fail "Parcella.exe did not end within $parcella_limit seconds"
}

# parcella_start ARGS...: starts it in the background; parcella_wait
# collects its exit status into $status.
parcella_start() {
  timeout "$parcella_limit" wine "$exe" "$@" >>"$work/logs/$case_name.out" 2>&1 &
  parcella_pid=$!
}
# Ends a program that the case could not drive to its end.
parcella_stop() {
  kill "$parcella_pid" 2>/dev/null || true
}
parcella_wait() {
  status=0
  wait "$parcella_pid" || status=$?
  ((status != 124)) || fail "Parcella.exe did not end within $parcella_limit seconds"
}

# drive COMMAND [SECONDS]: runs the driver; what it printed in $driven.
# The driver's own waits stay below $drive_limit seconds (90 unless set).
drive() {
  local out=$work/logs/$case_name.driver
  driven=""
  if timeout "${drive_limit:-90}" wine "$driver" "$@" >"$out" 2>&1; then
    driven=$(tr -d '\r' <"$out")
    return 0
  fi
  fail "driver $*: $(tr -d '\r' <"$out")"
  return 1
}

# drive_long COMMAND [ARGS...]: drive for waits of up to five minutes, such
# as the end of a big copy.
drive_long() {
  drive_limit=330 drive "$@"
}

# expect_driven WHAT EXPECTED: what the last driver command printed.
expect_driven() {
  [[ $driven == "$2" ]] || fail "$1: '$driven', expected '$2'"
}

# expect_box ANSWER TITLE TEXT [SECONDS]: the next message box is this one
# (a line break in TEXT written "\r"); it is answered with ANSWER (ok, yes,
# no). A different box is left open and fails the case.
expect_box() {
  local answer=$1 title=$2 text=$3 seconds=${4:-30}
  drive message any "$seconds" || return 1
  if [[ $driven != "$title|$text" ]]; then
    fail "box '$driven', expected '$title|$text'"
    return 1
  fi
  drive answer "$answer" "$title"
}

# Moves the mouse pointer into the screen's corner, away from any window.
# Only while the program runs: when its last client leaves, the X server
# resets and puts the pointer back in the middle of the screen, where the
# window is.
pointer_away() {
  xdotool mousemove 0 0 >/dev/null 2>&1 || true
}

# press_keys KEY...: real key presses (xdotool's names: Tab, space,
# Return) into the window titled Parcella, which gets the X input focus
# first. Keys posted to a control are not the same: a button takes Space
# only from the keyboard itself.
press_keys() {
  local window
  window=$(xdotool search --name '^Parcella$' 2>/dev/null | head -n1)
  [[ -n $window ]] || { fail "no window titled Parcella for the keys $*"; return 1; }
  xdotool windowfocus --sync "$window" && xdotool key --delay 50 "$@" || {
    fail "xdotool cannot press $*"
    return 1
  }
}

# screenshot NAME [TITLE]: the screen, or only the window titled TITLE
# when the X server knows one by that name.
screenshot() {
  local window=root
  if (($# > 1)); then
    window=$(xdotool search --name "^$2\$" 2>/dev/null | head -n1)
    [[ -n $window ]] || window=root
  fi
  import -display "$DISPLAY" -window "$window" "$artefacts/$1.png" 2>/dev/null ||
    fail "no screenshot $1"
}

# with_dpi DPI COMMAND [ARGS...]: runs COMMAND while programs that start
# see a screen of DPI dots per inch; the former setting comes back after it,
# whatever COMMAND did.
with_dpi() {
  local dpi=$1 key='HKCU\Control Panel\Desktop' before
  shift
  before=$(timeout 60 wine reg query "$key" /v LogPixels 2>/dev/null | tr -d '\r' |
    sed -n 's/.*REG_DWORD[[:space:]]*//p')
  if ! timeout 60 wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1; then
    fail "cannot set the screen resolution to $dpi"
    return
  fi
  "$@"
  if [[ -n $before ]]; then
    timeout 60 wine reg add "$key" /v LogPixels /t REG_DWORD /d "$((before))" /f >/dev/null 2>&1
  else
    timeout 60 wine reg delete "$key" /v LogPixels /f >/dev/null 2>&1
  fi || fail "cannot put the screen resolution back"
}

# --- the window -----------------------------------------------------------------

# Texts of the boxes around a split and a merge.
ask_verify="Soll das Zusammensetzen simuliert\rund das Ergebnis verglichen werden?"
verified="Vergleich von Quelldatei und Segmenten war erfolgreich!"
split_done() { # split_done WINDOWS_PATH COUNT
  printf '%s\n' "$1 wurde in \r$2 Segmente aufgeteilt"
}
ask_delete() { # ask_delete WINDOWS_PATH
  printf '%s\n' "Soll die Quelldatei \r$1\rgelöscht werden?"
}
restored() { # restored WINDOWS_PATH
  printf '%s\n' "$1 wurde erfolgreich wiederhergestellt!"
}

# start_window [GROESSE MBYTE ZIELVERZEICHNIS]: the program with these
# settings (or none), its window usable. The mouse pointer stays out of
# the way, so that no balloon hint covers the window in a screenshot.
start_window() {
  (($#)) && write_settings "$@"
  parcella_start
  drive main && pointer_away
}

# close_window: "Beenden" in the usable window, then the program's end.
close_window() {
  drive main && drive click exit
}

# finish_run: waits for the program's end; a case that failed on the way
# ends it first.
finish_run() {
  ((case_failed)) && parcella_stop
  parcella_wait
}

# --- settings -------------------------------------------------------------------

# write_settings GROESSE MBYTE ZIELVERZEICHNIS: a settings file as the
# program writes it.
write_settings() {
  write_ini "Groesse=$1" "MByte=$2" "Zielverzeichnis=$3"
}

# write_ini LINE...: the section with exactly these lines.
write_ini() {
  mkdir -p "$(dirname "$ini")"
  { printf '[Einstellungen]\r\n'; printf '%s\r\n' "$@"; } >"$ini"
}

# expect_settings GROESSE MBYTE ZIELVERZEICHNIS: what the file holds now.
expect_settings() {
  if [[ ! -f $ini ]]; then
    fail "no settings file was written"
    return
  fi
  local key want got
  for key in Groesse MByte Zielverzeichnis; do
    case $key in
      Groesse) want=$1 ;;
      MByte) want=$2 ;;
      Zielverzeichnis) want=$3 ;;
    esac
    if ! grep -qE "^$key=" <(tr -d '\r' <"$ini"); then
      fail "settings: no key $key"
      continue
    fi
    got=$(tr -d '\r' <"$ini" | sed -n "s/^$key=//p" | head -n1)
    [[ $got == "$want" ]] || fail "settings: $key is '$got', expected '$want'"
  done
  grep -qx '\[Einstellungen\]' <(tr -d '\r' <"$ini") || fail "settings: no section [Einstellungen]"
}

# --- files ----------------------------------------------------------------------

random_file() { # random_file PATH SIZE
  head -c "$2" /dev/urandom >"$1"
}

# change_byte FILE OFFSET: the byte at OFFSET becomes another one; the size
# stays.
change_byte() {
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1")
  printf "\\$(printf %03o $(((byte + 1) % 256)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# The files of a folder, one "name size" a line, sorted by name.
listing() {
  find "$1" -mindepth 1 -maxdepth 1 -printf '%f %s\n' | LC_ALL=C sort
}

# expect_listing FOLDER "NAME SIZE"...: the folder holds exactly these.
expect_listing() {
  local folder=$1 want got
  shift
  want=$( (($#)) && printf '%s\n' "$@" | LC_ALL=C sort)
  got=$(listing "$folder")
  [[ $got == "$want" ]] || fail "folder $(basename "$folder") holds:
$(sed 's/^/       /' <<<"$got")
     expected:
$(sed 's/^/       /' <<<"$want")"
}

# A fingerprint of a folder's names, sizes and contents.
snapshot() {
  (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r md5sum; listing .)
}

expect_unchanged() { # expect_unchanged FOLDER SNAPSHOT
  [[ $(snapshot "$1") == "$2" ]] || fail "folder $(basename "$1") changed:
$(listing "$1" | sed 's/^/       /')"
}

# The verification run's temporary file is not left in the Windows user's
# folders.
expect_no_temp_file() {
  local left
  left=$(find "$user_folder" -name Tempdatei.xyz 2>/dev/null)
  [[ -z $left ]] || fail "temporary file left behind: ${left#"$user_folder"/}"
}

expect_status() {
  ((status == $1)) || fail "exit status $status, expected $1"
}

expect_same() { # expect_same FILE EXPECTED_FILE
  cmp -s "$1" "$2" || fail "$(basename "$1") differs from $(basename "$2")"
}

# expect_same_time FILE EXPECTED_FILE: FILE was last modified when
# EXPECTED_FILE was, to the nanosecond.
expect_same_time() {
  local got want
  got=$(stat -c '%Y %y' "$1") want=$(stat -c '%Y %y' "$2")
  [[ $got == "$want" ]] || fail "$(basename "$1") has the time $got, not $want"
}

# expect_joined FOLDER NAME SOURCE: NAME.001, .002, … in FOLDER give
# SOURCE back when joined.
expect_joined() {
  local folder=$1 name=$2 source=$3
  local -a parts=()
  mapfile -t parts < <(find "$folder" -maxdepth 1 -name "$name.0[0-9][0-9]" -printf '%p\n' | LC_ALL=C sort)
  if ((${#parts[@]} == 0)); then
    fail "no segments of $name"
    return
  fi
  cat "${parts[@]}" | cmp -s - "$source" || fail "the segments of $name do not join to the source"
}

# checksum_entry NAME COUNT: the listing line "NAME.sha256 SIZE" of the
# checksum file of COUNT segments of NAME: the line that records the
# source's modification time ("# mtime " and 30 characters), then one line
# of sha256sum for each segment.
checksum_entry() {
  local name=$1 count=$2 bytes
  bytes=$(LC_ALL=C; printf '%s' "${#name}")
  printf '%s.sha256 %d\n' "$name" $((8 + 30 + 1 + count * (64 + 2 + bytes + 4 + 1)))
}

# expect_checksums FOLDER NAME: NAME.sha256 in FOLDER is the record of the
# source's modification time and then byte for byte what GNU sha256sum
# writes for the segments NAME.001…, and `sha256sum -c` accepts it there.
expect_checksums() {
  local folder=$1 name=$2 want
  want=$(cd "$folder" && LC_ALL=C sha256sum -- "$name".0[0-9][0-9])
  [[ -f $folder/$name.sha256 && $(tail -n +2 "$folder/$name.sha256") == "$want" ]] ||
    fail "$name.sha256 is not what sha256sum writes for the segments"
  head -n 1 "$folder/$name.sha256" | grep -qxE '# mtime [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{9}Z' ||
    fail "$name.sha256 does not begin with the source's time: $(head -n 1 "$folder/$name.sha256")"
  (cd "$folder" && sha256sum --quiet --strict -c "$name.sha256") >/dev/null 2>&1 ||
    fail "sha256sum -c refuses $name.sha256"
}

# "SIZE*COUNT" words expanded into lines "NAME.00n SIZE".
segment_lines() { # segment_lines NAME WORD...
  local name=$1 word size count n=0 i
  shift
  for word in "$@"; do
    size=${word%%\**}
    count=1
    [[ $word == *\** ]] && count=${word#*\*}
    for ((i = 0; i < count; i++)); do
      n=$((n + 1))
      printf '%s.%03d %s\n' "$name" "$n" "$size"
    done
  done
}
