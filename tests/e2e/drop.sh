#!/usr/bin/env bash
# Files dropped onto the main window the way a Linux file manager drops
# them: an X drag and drop (xdnd_drop.py), which Wine hands to the program
# as the WM_DROPFILES of a drop from the Explorer. One file is split with
# the size and unit shown in the window, one segment has its set restored,
# several files are split one after the other with one box at the end,
# and a drop of a folder alone is refused with a message and writes
# nothing.
source "$(dirname "$0")/lib.bash"

if [[ -z $driver || ! -f $driver ]]; then
  echo "the driver program is missing" >&2
  exit 1
fi
xdnd=$(dirname "$0")/xdnd_drop.py
if ! python3 -c 'import Xlib' 2>/dev/null; then
  echo "python3 cannot import Xlib: the drag source needs the package python3-xlib (scripts/setup.sh installs it)" >&2
  exit 1
fi

# The refusal of a drop.
drop_no_folder="Ein Ordner kann nicht gesplittet werden.\rBitte ziehen Sie eine Datei auf das Fenster."

# --- steps --------------------------------------------------------------------

# drop PATH...: drags these files (Linux paths) onto the middle of the main
# window's client area and lets go there. Fails the case unless the window
# took the drop.
drop() {
  local out=$work/logs/$case_name.drop
  drive client || return 1
  if timeout 60 python3 "$xdnd" --client "$driven" --timeout 30 "$@" >"$out" 2>&1; then
    return 0
  fi
  fail "drop $*: $(cat "$out")"
  return 1
}

# --- split ---------------------------------------------------------------------------

# A dropped file is split at once, with the size and unit just set in the
# window rather than the stored ones (1 MByte would make one segment).
# The name has a blank, umlauts and a percent sign, all of which travel
# percent-encoded in the drop. The comparison succeeds; the source stays.
split_dropped() {
  local name="Grüße 50%.bin" path
  random_file "$case_dir/$name" 25000
  cp "$case_dir/$name" "$case_dir.source"
  path="$(win_path "$case_dir")\\$name"

  if start_window 1 1 ""; then
    drive size 10 kbyte && drop "$case_dir/$name" &&
      expect_box ok Informationen "$(split_done "$path" 3)" &&
      expect_box yes Bestätigen "$ask_verify" &&
      expect_box ok Informationen "$verified" &&
      expect_box no Bestätigen "$(ask_delete "$path")" &&
      close_window
  fi
  finish_run

  expect_status 0
  expect_listing "$case_dir" "$name 25000" \
    "$name.001 10240" "$name.002 10240" "$name.003 4520" "$(checksum_entry "$name" 3)"
  expect_same "$case_dir/$name" "$case_dir.source"
  expect_joined "$case_dir" "$name" "$case_dir.source"
  expect_checksums "$case_dir" "$name"
  expect_no_temp_file
  expect_settings 10 0 ""
}
run_case split-dropped split_dropped

# --- merge ---------------------------------------------------------------------------

# The first segment of a set that an unattended run split, dropped after
# the original went away: the set is restored, checked against its
# checksum file, and stays. Split instead, the segment would have got
# segments of its own.
merge_dropped() {
  random_file "$case_dir/data.bin" 25000
  write_settings 10 0 ""
  parcella "$(win_path "$case_dir/data.bin")"
  expect_status 0
  mv "$case_dir/data.bin" "$case_dir.source"
  local folder
  folder=$(win_path "$case_dir")

  if ((!case_failed)) && start_window; then
    drop "$case_dir/data.bin.001" &&
      expect_box ok Informationen "$(restored "$folder\\data.bin")" &&
      close_window
  fi
  finish_run

  expect_status 0
  expect_listing "$case_dir" "data.bin 25000" "data.bin.001 10240" "data.bin.002 10240" \
    "data.bin.003 4520" "$(checksum_entry data.bin 3)"
  expect_same "$case_dir/data.bin" "$case_dir.source"
}
run_case merge-dropped merge_dropped

# --- several files ---------------------------------------------------------------------------

# expect_segment_names: the list shows names of segments only, no paths and
# no lines of the box.
expect_segment_names() {
  drive list || return 1
  [[ -n $driven ]] || { fail "the list is empty"; return 1; }
  local line
  while IFS= read -r line; do
    [[ $line =~ ^[^\\:]+\.[0-9]{3}$ ]] || fail "the list shows '$line', not a segment's name"
  done <<<"$driven"
}

# Three files dropped together are split one after the other with the
# window's size, without questions; one box at the end lists them.
several_files() {
  random_file "$case_dir/a.bin" 25000
  random_file "$case_dir/b.bin" 30000
  random_file "$case_dir/c.bin" 12000
  local folder
  folder=$(win_path "$case_dir")
  if start_window 10 0 ""; then
    drop "$case_dir/a.bin" "$case_dir/b.bin" "$case_dir/c.bin" &&
      expect_box ok Informationen "Gesplittet:\r$folder\a.bin: 3 Segmente\r$folder\b.bin: 3 Segmente\r$folder\c.bin: 2 Segmente" &&
      drive quiet 2 &&
      expect_segment_names &&
      drive enabled batch && expect_driven "batch button" 1 &&
      close_window
  fi
  finish_run
  expect_status 0
  local -a segments
  mapfile -t segments < <(segment_lines a.bin '10240*2' 4520; segment_lines b.bin '10240*2' 9520
    segment_lines c.bin 10240 1760)
  expect_listing "$case_dir" "a.bin 25000" "b.bin 30000" "c.bin 12000" "${segments[@]}" \
    "$(checksum_entry a.bin 3)" "$(checksum_entry b.bin 3)" "$(checksum_entry c.bin 2)"
  local name
  for name in a.bin b.bin c.bin; do expect_joined "$case_dir" "$name" "$case_dir/$name"; done
  expect_settings 10 0 ""
}
run_case several-files several_files

# A folder and a segment among them are not split, each named with its
# reason in the one box; the other files are.
several_with_refusals() {
  random_file "$case_dir/a.bin" 25000
  random_file "$case_dir/b.bin" 30000
  random_file "$case_dir/x.bin.001" 100
  mkdir "$case_dir/ordner"
  random_file "$case_dir/ordner/c.bin" 25000
  local folder
  folder=$(win_path "$case_dir")
  if start_window 10 0 ""; then
    drop "$case_dir/a.bin" "$case_dir/ordner" "$case_dir/x.bin.001" "$case_dir/b.bin" &&
      expect_box ok Fehler "Gesplittet:\r$folder\a.bin: 3 Segmente\r$folder\b.bin: 3 Segmente\r\rNicht gesplittet:\r$folder\ordner: Ein Ordner kann nicht gesplittet werden.\r$folder\x.bin.001: Ein Segment wird nicht gesplittet. Allein auf das Fenster gezogen, stellt es seine Datei wieder her." &&
      drive quiet 2 &&
      expect_segment_names &&
      close_window
  fi
  finish_run
  expect_status 0
  local -a segments
  mapfile -t segments < <(segment_lines a.bin '10240*2' 4520; segment_lines b.bin '10240*2' 9520)
  expect_listing "$case_dir" "a.bin 25000" "b.bin 30000" "x.bin.001 100" "ordner $(stat -c %s "$case_dir/ordner")" \
    "${segments[@]}" "$(checksum_entry a.bin 3)" "$(checksum_entry b.bin 3)"
  expect_listing "$case_dir/ordner" "c.bin 25000"
}
run_case several-with-refusals several_with_refusals

# --- refused drops -------------------------------------------------------------------------

# Each row: the case's name | what is dropped, relative to the case folder
# | the error message. The window's settings would split either file, so a
# drop taken for a split would show.
refusal_table=(
  "folder    | ordner      | $drop_no_folder"
)

refusal_case() {
  local message=$2 item before
  local -a paths=()
  random_file "$case_dir/a.bin" 25000
  random_file "$case_dir/b.bin" 30000
  mkdir "$case_dir/ordner"
  random_file "$case_dir/ordner/c.bin" 25000
  for item in $1; do paths+=("$case_dir/$item"); done
  before=$(snapshot "$case_dir")

  if start_window 10 0 ""; then
    drop "${paths[@]}" &&
      expect_box ok Fehler "$message" &&
      drive quiet 2 &&
      close_window
  fi
  finish_run

  expect_status 0
  expect_unchanged "$case_dir" "$before"
  expect_settings 10 0 ""
}

trim() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//' <<<"$1"; }

for row in "${refusal_table[@]}"; do
  IFS='|' read -r name dropped message <<<"$row"
  run_case "refused-$(trim "$name")" refusal_case "$(trim "$dropped")" "$(trim "$message")"
done

finish
