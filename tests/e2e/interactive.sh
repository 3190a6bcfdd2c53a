#!/usr/bin/env bash
# The main window used like a user would: split with the verification run
# and the deletion of the source, the reconstruction batch file, merge, the
# size checks, the target folder, a click and a close during a running
# copy, and the window at a higher screen resolution.
source "$(dirname "$0")/lib.bash"

if [[ -z $driver || ! -f $driver ]]; then
  echo "the driver program is missing" >&2
  exit 1
fi

# --- texts of the program ------------------------------------------------------------

split_title="Zu teilende Datei angeben"
merge_title="Geben Sie ein Segment an"
folder_title="Zielverzeichnis wählen"
batch_info="Kopieren sie auf dem Zielrechner die Datei Rekonstruieren.bat in das gleiche Verzeichnis wie die Segmente (*.000 .. *.099) und starten sie sie unter einem CMD-Prompt\rHinweis: Die Batchdatei funktioniert nur wenn sie in Dateinamen nur Zeichen des ANSI-Zeichensatzes haben (keine umlaute etc)"


# --- steps --------------------------------------------------------------------

# Each step drives the window and returns non-zero when the case cannot go
# on; the case then stops the program.


# split_file WINDOWS_PATH SIZE UNIT: sets the segment size, presses
# "Splitten" and chooses the file.
split_file() {
  drive size "$2" "$3" && drive click split && drive open "$1" &&
    expect_driven "title of the open dialog" "$split_title"
}

# split_answered WINDOWS_PATH COUNT VERIFY DELETE: the boxes of a split
# that was written, with the answers to the two questions. A verification
# run succeeds.
split_answered() {
  local path=$1 count=$2 verify=$3 delete=$4
  expect_box ok Informationen "$(split_done "$path" "$count")" || return 1
  expect_box "$verify" Bestätigen "$ask_verify" || return 1
  if [[ $verify == yes ]]; then
    expect_box ok Informationen "$verified" || return 1
  fi
  expect_box "$delete" Bestätigen "$(ask_delete "$path")"
}



list_is() { # list_is ITEM...: the segment list shows exactly these
  drive list || return 1
  expect_driven "list" "$(printf '%s\n' "$@" | sed '/^$/d')"
}

# --- split ------------------------------------------------------------------------

# Split with the verification run and the deletion of the source, both
# answered Yes.
split_verify_delete() {
  random_file "$case_dir/data.bin" 25000
  cp "$case_dir/data.bin" "$case_dir.source"
  local path
  path="$(win_path "$case_dir")\\data.bin"

  if start_window 0 1 ""; then
    {
      drive enabled batch && expect_driven "batch button at the start" 0
      list_is
      split_file "$path" 10 kbyte &&
        split_answered "$path" 3 yes yes &&
        drive main &&
        drive enabled batch && expect_driven "batch button after the split" 1 &&
        list_is data.bin.001 data.bin.002 data.bin.003 &&
        drive caption && expect_driven caption Parcella &&
        screenshot main-window-after-split
    } && close_window
  fi
  finish_run

  expect_status 0
  expect_listing "$case_dir" "data.bin.001 10240" "data.bin.002 10240" "data.bin.003 4520" \
    "$(checksum_entry data.bin 3)"
  expect_joined "$case_dir" data.bin "$case_dir.source"
  expect_checksums "$case_dir" data.bin
  expect_no_temp_file
  expect_settings 10 0 ""
}
run_case split-verify-delete split_verify_delete

# Both questions answered No: nothing is compared, the source stays, and
# the batch button is available all the same.
split_keep_source() {
  random_file "$case_dir/data.bin" 20480
  local path
  path="$(win_path "$case_dir")\\data.bin"

  if start_window 1 1 ""; then
    split_file "$path" 10 kbyte &&
      split_answered "$path" 2 no no &&
      drive main &&
      drive enabled batch && expect_driven "batch button after the split" 1 &&
      close_window
  fi
  finish_run

  expect_status 0
  expect_listing "$case_dir" "data.bin 20480" "data.bin.001 10240" "data.bin.002 10240" \
    "$(checksum_entry data.bin 2)"
  expect_joined "$case_dir" data.bin "$case_dir/data.bin"
  expect_settings 10 0 ""
}
run_case split-keep-source split_keep_source

# The open dialog cancelled: no message, nothing written.
split_cancelled() {
  random_file "$case_dir/data.bin" 25000
  local before
  before=$(snapshot "$case_dir")

  if start_window 10 0 ""; then
    drive click split && drive cancel "$split_title" && drive quiet 2 &&
      drive enabled batch && expect_driven "batch button" 0 &&
      close_window
  fi
  finish_run

  expect_status 0
  expect_unchanged "$case_dir" "$before"
}
run_case split-cancelled split_cancelled

# --- batch file ------------------------------------------------------------------------

# After a split the batch button writes Rekonstruieren.bat beside the
# segments, and the command processor alone restores the file with it.
batch_file() {
  local name="mein film.bin" path
  random_file "$case_dir/$name" 25000
  cp "$case_dir/$name" "$case_dir.source"
  path="$(win_path "$case_dir")\\$name"

  if start_window 10 0 ""; then
    split_file "$path" 10 kbyte &&
      split_answered "$path" 3 no no &&
      drive click batch &&
      expect_box ok Informationen "$batch_info" &&
      close_window
  fi
  finish_run
  expect_status 0

  local bat=$case_dir/Rekonstruieren.bat
  if [[ ! -f $bat ]]; then
    fail "no Rekonstruieren.bat beside the segments"
    return
  fi
  [[ $(cat "$bat") == "Copy /b \"$name.0??\" \"$name\""$'\r' ]] ||
    fail "Rekonstruieren.bat holds: $(od -c "$bat" | head -n 3)"

  rm "$case_dir/$name"
  (cd "$case_dir" && timeout 120 wine cmd /c Rekonstruieren.bat) >>"$work/logs/$case_name.out" 2>&1 ||
    fail "cmd /c Rekonstruieren.bat failed"
  [[ -f $case_dir/$name ]] || fail "the batch file did not restore $name"
  [[ -f $case_dir/$name ]] && expect_same "$case_dir/$name" "$case_dir.source"
}
run_case batch-file batch_file

# --- merge ------------------------------------------------------------------------------

# Restores from the middle segment of a set, over an older file of the
# same name; the list shows the set's full paths, the caption says what is
# going on until the message has been read, and the segments stay.
merge_from_segment() {
  random_file "$case_dir.source" 25000
  split -b 10240 -a 3 --numeric-suffixes=1 "$case_dir.source" "$case_dir/data.bin."
  random_file "$case_dir/data.bin" 30000
  local folder
  folder=$(win_path "$case_dir")

  if start_window 10 0 ""; then
    drive click merge && drive open "$folder\\data.bin.002" &&
      expect_driven "title of the open dialog" "$merge_title" &&
      drive message any &&
      expect_driven "message" "Informationen|$(restored "$folder\\data.bin")" &&
      drive caption && expect_driven "caption while the message shows" "Warten... Führe zusammen!" &&
      drive answer ok Informationen &&
      drive main &&
      drive caption && expect_driven "caption afterwards" Parcella &&
      list_is "$folder\\data.bin.001" "$folder\\data.bin.002" "$folder\\data.bin.003" &&
      drive enabled batch && expect_driven "batch button after a merge" 0 &&
      close_window
  fi
  finish_run

  expect_status 0
  expect_listing "$case_dir" "data.bin 25000" "data.bin.001 10240" "data.bin.002 10240" \
    "data.bin.003 4520"
  expect_same "$case_dir/data.bin" "$case_dir.source"
}
run_case merge-from-segment merge_from_segment

# A gap in the set: nothing is written, the caption comes back.
merge_gap() {
  random_file "$case_dir.source" 25000
  split -b 10240 -a 3 --numeric-suffixes=1 "$case_dir.source" "$case_dir/data.bin."
  rm "$case_dir/data.bin.002"
  local folder before
  folder=$(win_path "$case_dir")
  before=$(snapshot "$case_dir")

  if start_window 10 0 ""; then
    drive click merge && drive open "$folder\\data.bin.003" &&
      expect_box ok Fehler "Eines oder mehrere Segmente fehlen!" &&
      drive main &&
      drive caption && expect_driven "caption afterwards" Parcella &&
      list_is "$folder\\data.bin.001" "$folder\\data.bin.003" &&
      close_window
  fi
  finish_run

  expect_status 0
  expect_unchanged "$case_dir" "$before"
}
run_case merge-gap merge_gap

# A set that Parcella split, with one byte of its second segment changed:
# the merge names that segment, replaces nothing, and keeps the set and its
# checksum file; with the byte put back the same set is restored, with
# the time the source had.
merge_damaged() {
  random_file "$case_dir/data.bin" 25000
  touch -m -d '2009-02-13 23:31:30.1234567 UTC' "$case_dir/data.bin"
  write_settings 10 0 ""
  parcella "$(win_path "$case_dir/data.bin")"
  mv "$case_dir/data.bin" "$case_dir.source"
  local folder before
  folder=$(win_path "$case_dir")
  change_byte "$case_dir/data.bin.002" 5000
  before=$(snapshot "$case_dir")

  if start_window 10 0 ""; then
    {
      drive click merge && drive open "$folder\\data.bin.001" &&
        expect_box ok Fehler "Das Segment data.bin.002 ist beschädigt (Prüfsumme stimmt nicht)." &&
        drive main &&
        drive caption && expect_driven "caption afterwards" Parcella &&
        screenshot main-window-after-checksum-refusal &&
        expect_unchanged "$case_dir" "$before" &&
        dd if="$case_dir.source" of="$case_dir/data.bin.002" bs=1 skip=15240 seek=5000 count=1 \
          conv=notrunc status=none &&
        drive click merge && drive open "$folder\\data.bin.001" &&
        expect_box ok Informationen "$(restored "$folder\\data.bin")"
    } && close_window
  fi
  finish_run

  expect_status 0
  expect_listing "$case_dir" "data.bin 25000" "data.bin.001 10240" "data.bin.002 10240" \
    "data.bin.003 4520" "$(checksum_entry data.bin 3)"
  expect_same "$case_dir/data.bin" "$case_dir.source"
  expect_same_time "$case_dir/data.bin" "$case_dir.source"
}
run_case merge-damaged merge_damaged

# A set with recovery data and one segment damaged: the merge rebuilds the
# segment, says so in a box before its success message, and keeps the set,
# whole again, with its checksum file and its PAR2 files. The restored
# file has the source's time.
merge_repaired() {
  random_file "$case_dir/data.bin" 3500000
  touch -m -d '2009-02-13 23:31:30.1234567 UTC' "$case_dir/data.bin"
  write_settings 300 0 ""
  parcella "$(win_path "$case_dir/data.bin")"
  mv "$case_dir/data.bin" "$case_dir.source"
  change_byte "$case_dir/data.bin.003" 100000
  local folder
  folder=$(win_path "$case_dir")

  if start_window 300 0 ""; then
    drive click merge && drive open "$folder\\data.bin.005" &&
      expect_box ok Informationen "Diese Segmente wurden aus den Wiederherstellungsdaten neu erstellt:\rdata.bin.003" &&
      expect_box ok Informationen "$(restored "$folder\\data.bin")" &&
      close_window
  fi
  finish_run

  expect_status 0
  expect_same "$case_dir/data.bin" "$case_dir.source"
  expect_same_time "$case_dir/data.bin" "$case_dir.source"
  expect_joined "$case_dir" data.bin "$case_dir.source"
  expect_checksums "$case_dir" data.bin
  [[ -f $case_dir/data.bin.par2 ]] && compgen -G "$case_dir/data.bin.vol*.par2" >/dev/null ||
    fail "the recovery data did not stay with the set"
}
run_case merge-repaired merge_repaired

# --- size checks -------------------------------------------------------------------------

# Each row: the case's name | the stored size and unit | what is typed into the size field
# and which unit is chosen ("-": left as stored, "''": the field emptied) |
# the size of the chosen file ("-": the check comes before the open
# dialog, which never shows) | the error message.
check_table=(
  "size-empty          | 10 0 | ''   -     | -         | Größe kann nur positiv sein!"
  "size-zero           | 10 0 | 0    -     | -         | Größe kann nur positiv sein!"
  "size-negative       | 10 0 | -5   -     | -         | Größe kann nur positiv sein!"
  "no-unit             | 5 -3 | -    -     | -         | Wählen Sie Kilobyte oder Megabyte aus!"
  "segment-over-2-gib  | 0 1  | 2048 mbyte | -         | Segmente dürfen höchstens 2047 MByte groß sein!"
  "100-segments-kbyte  | 0 1  | 1    kbyte | 101377    | Mehr als 99 Segmente sind nicht möglich!"
  "100-segments-mbyte  | 0 1  | 1    mbyte | 103809025 | Mehr als 99 Segmente sind nicht möglich!"
)

# type_size TEXT UNIT: as in the table.
type_size() {
  local text=$1 unit=$2
  [[ $text == - ]] && return 0
  [[ $text == "''" ]] && text=""
  if [[ $unit == - ]]; then drive size "$text"; else drive size "$text" "$unit"; fi
}

check_case() {
  local groesse=$1 mbyte=$2 typed=$3 unit=$4 size=$5 message=$6 before
  if [[ $size == - ]]; then
    random_file "$case_dir/data.bin" 100
  else
    truncate -s "$size" "$case_dir/data.bin"
  fi
  before=$(snapshot "$case_dir")

  if start_window "$groesse" "$mbyte" ""; then
    type_size "$typed" "$unit" && drive click split &&
      { [[ $size == - ]] || drive open "$(win_path "$case_dir")\\data.bin"; } &&
      expect_box ok Fehler "$message" && drive quiet 2 &&
      drive enabled batch && expect_driven "batch button" 0 &&
      close_window
  fi
  finish_run

  expect_status 0
  expect_unchanged "$case_dir" "$before"
  # Asked for a unit, the user has still chosen none, and none is stored:
  # the stored value, which already means none, stays as it was written.
  ((mbyte < 0)) && expect_settings "$groesse" "$mbyte" ""
  return 0
}

trim() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//' <<<"$1"; }

for row in "${check_table[@]}"; do
  IFS='|' read -r name stored typed size message <<<"$row"
  read -r -a stored <<<"$stored"
  read -r -a typed <<<"$typed"
  run_case "check-$(trim "$name")" check_case "${stored[@]}" "${typed[@]}" "$(trim "$size")" \
    "$(trim "$message")"
done

# --- target folder -------------------------------------------------------------------------

# A folder typed into the browser's edit box is used by the next split and
# stored with a separator at its end.
target_folder_typed() {
  local target source
  mkdir "$case_dir/quelle" "$case_dir/ziel"
  target=$(win_path "$case_dir/ziel")
  random_file "$case_dir/quelle/data.bin" 25000
  source="$(win_path "$case_dir/quelle")\\data.bin"

  if start_window 10 0 ""; then
    drive click target && drive folder "$target" &&
      expect_driven "title of the folder browser" "$folder_title" &&
      drive main &&
      split_file "$source" 10 kbyte &&
      split_answered "$source" 3 no no &&
      close_window
  fi
  finish_run

  expect_status 0
  expect_settings 10 0 "$target\\"
  expect_listing "$case_dir/quelle" "data.bin 25000"
  expect_listing "$case_dir/ziel" "data.bin.001 10240" "data.bin.002 10240" "data.bin.003 4520" \
    "$(checksum_entry data.bin 3)"
  expect_joined "$case_dir/ziel" data.bin "$case_dir/quelle/data.bin"
}
run_case target-folder-typed target_folder_typed

# A folder clicked in the browser's tree, which under Wine reaches the
# folders of drive C: of the prefix but not those of Z:.
target_folder_tree() {
  local root=$WINEPREFIX/drive_c/e2e-$case_name target
  rm -rf "$root"
  mkdir -p "$root/ziel"
  target=$(win_path "$root/ziel")

  if start_window 10 0 'C:\Teile\'; then
    drive click target && drive tree "$target" && close_window
  fi
  finish_run

  expect_status 0
  expect_settings 10 0 "$target\\"
  rm -rf "$root"
}
run_case target-folder-tree target_folder_tree

# Cancelling the browser keeps the folder that was set.
target_folder_cancelled() {
  local kept='C:\Teile\'
  if start_window 10 0 "$kept"; then
    drive click target && drive cancel "$folder_title" && close_window
  fi
  finish_run

  expect_status 0
  expect_settings 10 0 "$kept"
}
run_case target-folder-cancelled target_folder_cancelled

# --- during a copy ---------------------------------------------------------------------------

# A big sparse source, split into 20 MiB segments: long enough a copy to
# act while it runs.
big_size=$((1536 * 1048576))
big_segment=$((20 * 1048576))
big_count=$(((big_size + big_segment - 1) / big_segment))
big_segments() {
  segment_lines big.bin "$big_segment*$((big_count - 1))" "$((big_size - (big_count - 1) * big_segment))"
}

# Starts the split of the big file and returns once its copy runs.
start_big_split() {
  truncate -s "$big_size" "$case_dir/big.bin"
  big_path="$(win_path "$case_dir")\\big.bin"
  start_window 0 1 "" && split_file "$big_path" 20 mbyte && drive_long waitlist 1 300
}

# The copy must still run after the action, or the case proves nothing.
expect_still_copying() {
  drive waitlist 0 || return 1
  ((driven < big_count)) || {
    fail "the copy had ended before the action was taken; the case needs a bigger file"
    return 1
  }
}

# After a big split that ran to its end: exit status 0 and every segment
# complete, joining to the source.
expect_big_split_complete() {
  expect_status 0
  local -a want
  mapfile -t want < <(big_segments)
  # Ten or more segments get recovery data; it is checked here and left
  # out of the listing.
  if ((big_count >= 10)); then
    [[ -f $case_dir/big.bin.par2 ]] && compgen -G "$case_dir/big.bin.vol*.par2" >/dev/null ||
      fail "no recovery data beside $big_count segments"
    rm -f "$case_dir"/big.bin*.par2
  fi
  expect_listing "$case_dir" "big.bin $big_size" "${want[@]}" "$(checksum_entry big.bin "$big_count")"
  expect_joined "$case_dir" big.bin "$case_dir/big.bin"
}

# "Splitten" pressed again while the copy runs starts nothing: the next
# dialog is the end of the first split, and none follows it.
click_during_copy() {
  parcella_limit=900
  if start_big_split; then
    drive click split && expect_still_copying &&
      drive_long message '*' 300 &&
      expect_driven "next dialog" "Informationen|$(split_done "$big_path" "$big_count")" &&
      drive answer ok Informationen &&
      expect_box no Bestätigen "$ask_verify" &&
      expect_box no Bestätigen "$(ask_delete "$big_path")" &&
      drive quiet 3 &&
      close_window
  fi
  finish_run

  expect_big_split_complete
  rm -f "$case_dir"/big.bin*
}
run_case click-during-copy click_during_copy

# Closing the window during the copy lets the command run to its end; the
# program then ends normally and stores its settings.
close_during_copy() {
  parcella_limit=900
  if start_big_split; then
    drive close && expect_still_copying &&
      drive_long message any 300 &&
      expect_driven "next box" "Informationen|$(split_done "$big_path" "$big_count")" &&
      drive answer ok Informationen &&
      expect_box no Bestätigen "$ask_verify" &&
      expect_box no Bestätigen "$(ask_delete "$big_path")"
  fi
  finish_run

  expect_big_split_complete
  expect_settings 20 1 ""
  rm -f "$case_dir"/big.bin*
}
run_case close-during-copy close_during_copy

# --- screen resolution ------------------------------------------------------------------------

# WIDTHxHEIGHT of the client area at each resolution: 446 x 479 at 96 dots
# per inch, scaled.
dpi_table=(
  "96  446x479"
  "144 669x719"
)

dpi_run() { # dpi_run DPI CLIENT
  if start_window 10 0 ""; then
    drive client && expect_driven "client area at $1 dpi" "$2"
    screenshot "main-window-$1dpi"
    close_window
  fi
  finish_run
  expect_status 0
}

dpi_case() {
  with_dpi "$1" dpi_run "$@"
}

for row in "${dpi_table[@]}"; do
  read -r -a fields <<<"$row"
  run_case "dpi-${fields[0]}" dpi_case "${fields[@]}"
done

finish
