#!/usr/bin/env bash
# The unattended mode of Parcella.exe: a path on the command line is split
# with the stored settings, or, for a segment, its file is restored and the
# segments are removed; refused input changes nothing and ends with exit
# status 1.
source "$(dirname "$0")/lib.bash"

# --- split ------------------------------------------------------------------

# GROESSE MBYTE SOURCE_SIZE  SEGMENT SIZES ("SIZE*COUNT" repeats)
split_table=(
  "10   0 25000    10240 10240 4520"
  "10   0 20480    10240*2"
  "1    1 2500000  1048576*2 402848"
  "1    0 101376   1024*99"
  "2047 1 3000     3000"
)

split_case() {
  local groesse=$1 mbyte=$2 size=$3
  shift 3
  random_file "$case_dir/data.bin" "$size"
  cp "$case_dir/data.bin" "$case_dir.source"
  # Old segments of the file go first, whatever their number; the segments
  # of other files stay.
  random_file "$case_dir/data.bin.004" 7
  random_file "$case_dir/data.bin.099" 7
  random_file "$case_dir/other.bin.001" 9
  write_settings "$groesse" "$mbyte" ""

  parcella "$(win_path "$case_dir/data.bin")"

  expect_status 0
  local -a want
  mapfile -t want < <(segment_lines data.bin "$@")
  # From ten segments on the split writes recovery data where its files
  # fit where a segment fits (not beside segments of 1 KiB); it is checked
  # here and left out of the listing.
  local segment_bytes=$((groesse * (mbyte == 1 ? 1048576 : 1024))) file
  if ((${#want[@]} >= 10 && segment_bytes >= 65536)); then
    [[ -f $case_dir/data.bin.par2 ]] && compgen -G "$case_dir/data.bin.vol*.par2" >/dev/null ||
      fail "no recovery data beside ${#want[@]} segments"
    for file in "$case_dir"/data.bin*.par2; do
      (($(stat -c %s "$file") <= segment_bytes)) || fail "${file##*/} is larger than a segment"
    done
    rm -f "$case_dir"/data.bin*.par2
  elif compgen -G "$case_dir/data.bin*.par2" >/dev/null; then
    fail "recovery data beside segments of $segment_bytes bytes, too small for it"
  fi
  expect_listing "$case_dir" "data.bin $size" "other.bin.001 9" "${want[@]}" \
    "$(checksum_entry data.bin ${#want[@]})"
  expect_joined "$case_dir" data.bin "$case_dir.source"
  expect_checksums "$case_dir" data.bin
  expect_settings "$groesse" "$mbyte" ""
}

for row in "${split_table[@]}"; do
  read -r -a fields <<<"$row"
  run_case "split-${fields[0]}-${fields[1]}-${fields[2]}" split_case "${fields[@]}"
done

split_into_target_folder() {
  mkdir "$case_dir/quelle" "$case_dir/ziel"
  random_file "$case_dir/quelle/data.bin" 25000
  local target
  target="$(win_path "$case_dir/ziel")\\"
  write_settings 10 0 "$target"

  parcella "$(win_path "$case_dir/quelle/data.bin")"

  expect_status 0
  expect_listing "$case_dir/quelle" "data.bin 25000"
  expect_listing "$case_dir/ziel" "data.bin.001 10240" "data.bin.002 10240" "data.bin.003 4520" \
    "$(checksum_entry data.bin 3)"
  expect_joined "$case_dir/ziel" data.bin "$case_dir/quelle/data.bin"
  expect_checksums "$case_dir/ziel" data.bin
  expect_settings 10 0 "$target"
}
run_case split-into-target-folder split_into_target_folder

# A path with blanks passed unquoted arrives as several arguments, which
# the program joins with single blanks.
split_unquoted_blanks() {
  random_file "$case_dir/mein film.bin" 25000
  write_settings 10 0 ""

  parcella "$(win_path "$case_dir")\\mein" "film.bin"

  expect_status 0
  expect_listing "$case_dir" "mein film.bin 25000" \
    "mein film.bin.001 10240" "mein film.bin.002 10240" "mein film.bin.003 4520" \
    "$(checksum_entry "mein film.bin" 3)"
  expect_joined "$case_dir" "mein film.bin" "$case_dir/mein film.bin"
  expect_checksums "$case_dir" "mein film.bin"
}
run_case split-unquoted-blanks split_unquoted_blanks

# --- merge ------------------------------------------------------------------

# make_set FOLDER NAME SIZE SEGMENT_SIZE: a random source kept as
# FOLDER.source and its segments NAME.001… in FOLDER, made without Parcella.
make_set() {
  random_file "$1.source" "$3"
  split -b "$4" -a 3 --numeric-suffixes=1 "$1.source" "$1/$2."
}

# GIVEN SEGMENT  OLDER TARGET PRESENT
merge_table=(
  "001 yes"
  "002 no"
  "003 yes"
)

merge_case() {
  local given=$1 older=$2
  make_set "$case_dir" data.bin 25000 10240
  [[ $older == yes ]] && random_file "$case_dir/data.bin" 30000
  write_settings 10 0 ""

  parcella "$(win_path "$case_dir/data.bin.$given")"

  expect_status 0
  expect_listing "$case_dir" "data.bin 25000"
  expect_same "$case_dir/data.bin" "$case_dir.source"
  expect_settings 10 0 ""
}

for row in "${merge_table[@]}"; do
  read -r -a fields <<<"$row"
  run_case "merge-given-${fields[0]}-older-target-${fields[1]}" merge_case "${fields[@]}"
done

merge_unquoted_blanks() {
  make_set "$case_dir" "mein film.bin" 25000 10240
  write_settings 10 0 ""

  parcella "$(win_path "$case_dir")\\mein" "film.bin.001"

  expect_status 0
  expect_listing "$case_dir" "mein film.bin 25000"
  expect_same "$case_dir/mein film.bin" "$case_dir.source"
}
run_case merge-unquoted-blanks merge_unquoted_blanks

# --- long paths ----------------------------------------------------------------

# A folder chain far beyond the 260 characters of MAX_PATH: the split and
# the merge both work there.
long_path_split_and_merge() {
  local deep=$case_dir windows part
  # winepath cuts its answer at 260 characters: the long part is added here.
  windows=$(win_path "$case_dir")
  for part in 1 2 3 4 5 6 7; do
    deep+=/ein_ziemlich_langer_ordnername_nummer_$part
    windows+=\\ein_ziemlich_langer_ordnername_nummer_$part
  done
  windows+=\\data.bin
  mkdir -p "$deep"
  ((${#windows} > 300)) || fail "the path is only ${#windows} characters long"
  random_file "$deep/data.bin" 25000
  cp "$deep/data.bin" "$case_dir.source"
  write_settings 10 0 ""

  parcella "$windows"

  expect_status 0
  expect_listing "$deep" "data.bin 25000" "data.bin.001 10240" "data.bin.002 10240" "data.bin.003 4520" \
    "$(checksum_entry data.bin 3)"
  expect_joined "$deep" data.bin "$case_dir.source"

  rm "$deep/data.bin"
  parcella "$windows.002"

  expect_status 0
  expect_listing "$deep" "data.bin 25000"
  expect_same "$deep/data.bin" "$case_dir.source"
}
run_case long-path-split-and-merge long_path_split_and_merge

# --- checksum file -------------------------------------------------------------

# A set that Parcella split, merged again by Parcella: checked against its
# checksum file, then the set and the file are gone. The restored file has
# the time the source had (to Windows' 100 ns), as a new file and in place
# of a newer one of the same name.
checked_round_trip() {
  local target_there=$1
  random_file "$case_dir/data.bin" 25000
  touch -m -d '2009-02-13 23:31:30.1234567 UTC' "$case_dir/data.bin"
  cp -p "$case_dir/data.bin" "$case_dir.source"
  write_settings 10 0 ""
  parcella "$(win_path "$case_dir/data.bin")"
  expect_status 0
  expect_checksums "$case_dir" data.bin
  rm "$case_dir/data.bin"
  [[ $target_there == yes ]] && random_file "$case_dir/data.bin" 30000

  parcella "$(win_path "$case_dir/data.bin.002")"

  expect_status 0
  expect_listing "$case_dir" "data.bin 25000"
  expect_same "$case_dir/data.bin" "$case_dir.source"
  expect_same_time "$case_dir/data.bin" "$case_dir.source"
}
run_case checked-round-trip checked_round_trip no
run_case checked-round-trip-over-a-newer-file checked_round_trip yes

# Files from a CD, a read-only share or with the read-only attribute: a
# read-only source splits, and read-only segments restore their file, which
# is written beside them. A first segment that cannot be deleted keeps the
# whole set, which the box says, and the exit status is 4.
read_only_round_trip() {
  random_file "$case_dir/data.bin" 25000
  cp "$case_dir/data.bin" "$case_dir.source"
  chmod a-w "$case_dir/data.bin"
  write_settings 10 0 ""
  parcella "$(win_path "$case_dir/data.bin")"
  expect_status 0
  expect_joined "$case_dir" data.bin "$case_dir.source"
  expect_checksums "$case_dir" data.bin
  rm -f "$case_dir/data.bin"
  chmod a-w "$case_dir"/data.bin.*

  local target
  target="$(win_path "$case_dir")\\data.bin"
  parcella_start "$target.001"
  expect_box ok Fehler "$target wurde wiederhergestellt, aber das Segment data.bin.001 konnte nicht gelöscht werden.\rDarum bleiben alle Segmente erhalten; löschen Sie sie, sobald kein anderes Programm sie mehr benutzt."
  finish_run

  expect_status 4
  expect_same "$case_dir/data.bin" "$case_dir.source"
  expect_listing "$case_dir" "data.bin 25000" "data.bin.001 10240" "data.bin.002 10240" \
    "data.bin.003 4520" "$(checksum_entry data.bin 3)"
}
run_case read-only-round-trip read_only_round_trip

# SPOIL   READ-ONLY SEGMENTS
repair_table=(
  "delete no"
  "damage no"
  "damage yes"
)

# A set of twelve segments, with its checksum file and recovery data, that
# lost a segment or had one damaged: the unattended merge, started with a
# segment path as the Explorer does, rebuilds it, restores the file byte
# for byte, with the source's time, and deletes the segments, the checksum
# file and the PAR2 files. A damaged segment that is read-only is not replaced: the rebuilt one is
# read from beside the restored file and removed again, the set stays as it
# was, and the box says that its first segment could not be deleted.
repair() {
  local spoil=$1 read_only=$2 target before
  random_file "$case_dir/data.bin" 3500000
  touch -m -d '2009-02-13 23:31:30.1234567 UTC' "$case_dir/data.bin"
  write_settings 300 0 ""
  parcella "$(win_path "$case_dir/data.bin")"
  expect_status 0
  mv "$case_dir/data.bin" "$case_dir.source"
  [[ -f $case_dir/data.bin.par2 ]] || fail "no recovery data beside the set"
  case $spoil in
    delete) rm "$case_dir/data.bin.004" ;;
    damage) change_byte "$case_dir/data.bin.007" 200000 ;;
  esac
  target="$(win_path "$case_dir")\\data.bin"

  if [[ $read_only == no ]]; then
    parcella "$target.002"
    expect_status 0
    grep -qE "Parcella: Diese Segmente wurden aus den Wiederherstellungsdaten neu erstellt: data\.bin\.00[47]" \
      "$work/logs/$case_name.out" || fail "the rebuilt segment is not named on the standard error"
    expect_listing "$case_dir" "data.bin 3500000"
    expect_same "$case_dir/data.bin" "$case_dir.source"
    expect_same_time "$case_dir/data.bin" "$case_dir.source"
    return
  fi
  chmod a-w "$case_dir"/data.bin.*
  before=$(snapshot "$case_dir")
  parcella_start "$target.002"
  expect_box ok Fehler "$target wurde wiederhergestellt, aber das Segment data.bin.001 konnte nicht gelöscht werden.\rDarum bleiben alle Segmente erhalten; löschen Sie sie, sobald kein anderes Programm sie mehr benutzt."
  finish_run
  expect_status 4
  mv "$case_dir/data.bin" "$case_dir.restored"
  expect_unchanged "$case_dir" "$before"
  expect_same "$case_dir.restored" "$case_dir.source"
  expect_same_time "$case_dir.restored" "$case_dir.source"
}

for row in "${repair_table[@]}"; do
  read -r spoil read_only <<<"$row"
  run_case "repair-$spoil$([[ $read_only == yes ]] && echo -read-only)" repair "$spoil" "$read_only"
done

# SEGMENT BYTE TO CHANGE (0 for none) | WHAT IS DONE TO THE SET | MESSAGE
checksum_refusal_table=(
  "001 0     | flip     | Das Segment data.bin.001 ist beschädigt (Prüfsumme stimmt nicht)."
  "002 10239 | flip     | Das Segment data.bin.002 ist beschädigt (Prüfsumme stimmt nicht)."
  "003 4519  | flip     | Das Segment data.bin.003 ist beschädigt (Prüfsumme stimmt nicht)."
  "002 0     | other    | Das Segment data.bin.002 ist beschädigt (Prüfsumme stimmt nicht)."
  "000 0     | format   | Die Prüfsummendatei data.bin.sha256 ist in Zeile 2 nicht im Format von sha256sum."
  "003 0     | missing  | Das Segment data.bin.003 fehlt; die Prüfsummendatei data.bin.sha256 führt es auf."
)

# A damaged set is refused with a box that names the segment, then the
# refusal's sound and exit status 1; nothing changes.
checksum_refusal() {
  local segment=$1 offset=$2 spoil=$3 message=$4 before
  random_file "$case_dir/data.bin" 25000
  write_settings 10 0 ""
  parcella "$(win_path "$case_dir/data.bin")"
  expect_status 0
  mv "$case_dir/data.bin" "$case_dir.source"
  local file=$case_dir/data.bin.$segment
  case $spoil in
    flip) change_byte "$file" "$offset" ;;
    other) random_file "$file" "$(stat -c %s "$file")" ;;  # another split's segment of that size
    format) sed -i '2s/  /\t/' "$case_dir/data.bin.sha256" ;;
    missing) rm "$file" ;;
  esac
  random_file "$case_dir/data.bin" 30000  # an older file of the name stays
  before=$(snapshot "$case_dir")

  parcella_start "$(win_path "$case_dir/data.bin.001")"
  expect_box ok Fehler "$message"
  parcella_wait

  expect_status 1
  expect_unchanged "$case_dir" "$before"
}

for row in "${checksum_refusal_table[@]}"; do
  IFS='|' read -r where spoil message <<<"$row"
  read -r segment offset <<<"$where"
  spoil=${spoil// /}
  message=${message# }
  run_case "checksum-refusal-$spoil-$segment" checksum_refusal "$segment" "$offset" "$spoil" "$message"
done

# --- refusals ----------------------------------------------------------------

# Each prepares the case folder and prints the command-line path, relative
# to the case folder.
refuse_gap() {
  make_set "$case_dir" data.bin 25000 10240
  rm "$case_dir/data.bin.002"
  write_settings 10 0 ""
  echo data.bin.001
}
refuse_stray() {
  make_set "$case_dir" data.bin 25000 10240
  random_file "$case_dir/data.bin.0ab" 100
  write_settings 10 0 ""
  echo data.bin.001
}
refuse_segment_zero() {
  make_set "$case_dir" data.bin 25000 10240
  random_file "$case_dir/data.bin.000" 10240
  write_settings 10 0 ""
  echo data.bin.002
}
refuse_no_set() {
  random_file "$case_dir/data.bin" 25000
  write_settings 10 0 ""
  echo data.bin.001
}
refuse_unequal_sizes() {
  random_file "$case_dir/data.bin.001" 10240
  random_file "$case_dir/data.bin.002" 10000
  random_file "$case_dir/data.bin.003" 100
  write_settings 10 0 ""
  echo data.bin.003
}
refuse_last_segment_larger() {
  random_file "$case_dir/data.bin.001" 10240
  random_file "$case_dir/data.bin.002" 10241
  write_settings 10 0 ""
  echo data.bin.001
}
# A set is looked for in the target folder when one is set.
refuse_set_outside_target() {
  mkdir "$case_dir/ziel"
  make_set "$case_dir" data.bin 25000 10240
  write_settings 10 0 "$(win_path "$case_dir/ziel")\\"
  echo data.bin.001
}
refuse_first_start() { # no settings file: size 0
  random_file "$case_dir/data.bin" 25000
  echo data.bin
}
refuse_size_zero() {
  random_file "$case_dir/data.bin" 25000
  write_settings 0 0 ""
  echo data.bin
}
refuse_size_negative() {
  random_file "$case_dir/data.bin" 25000
  write_settings -5 0 ""
  echo data.bin
}
refuse_no_unit() { # -3 reads as "no unit chosen"
  random_file "$case_dir/data.bin" 25000
  write_settings 10 -3 ""
  echo data.bin
}
refuse_more_than_99_segments() {
  random_file "$case_dir/data.bin" 101377
  write_settings 1 0 ""
  echo data.bin
}
refuse_segment_over_2_gib() {
  random_file "$case_dir/data.bin" 3000
  write_settings 2048 1 ""
  echo data.bin
}
refuse_segment_over_2_gib_in_kbyte() {
  random_file "$case_dir/data.bin" 3000
  write_settings 2097152 0 ""
  echo data.bin
}

refusal_case() {
  local argument before
  argument=$("$1")
  before=$(snapshot "$case_dir")

  parcella "$(win_path "$case_dir/$argument")"

  expect_status 1
  expect_unchanged "$case_dir" "$before"
}

for prepare in refuse_gap refuse_stray refuse_segment_zero refuse_no_set refuse_unequal_sizes \
  refuse_last_segment_larger refuse_set_outside_target refuse_first_start refuse_size_zero \
  refuse_size_negative refuse_no_unit refuse_more_than_99_segments refuse_segment_over_2_gib \
  refuse_segment_over_2_gib_in_kbyte; do
  run_case "${prepare//_/-}" refusal_case "$prepare"
done

# --- settings written back -------------------------------------------------------

# SETTINGS LINES BEFORE (";"-separated, "-" for no file) | EXPECTED AFTER
# The run splits a file that exists; whether it is refused does not matter.
# A value the program reads as it is written (MByte=7 is MByte 1) stays as
# written; one it cannot read gets the value it used, a missing key is added.
settings_table=(
  "-                                     | 0 1 "
  "Groesse=10;MByte=0;Zielverzeichnis=   | 10 0 "
  "Groesse=5;MByte=7;Zielverzeichnis=    | 5 7 "
  "Groesse=5;MByte=-3;Zielverzeichnis=   | 5 -3 "
  "Groesse=abc;MByte=0                   | 0 0 "
  "Groesse=-5                            | -5 1 "
)

settings_case() {
  local before=$1 groesse=$2 mbyte=$3 lines
  random_file "$case_dir/data.bin" 25000
  if [[ $before != - ]]; then
    IFS=';' read -r -a lines <<<"$before"
    write_ini "${lines[@]}"
  fi

  parcella "$(win_path "$case_dir/data.bin")"

  expect_settings "$groesse" "$mbyte" ""
}

for row in "${settings_table[@]}"; do
  before=$(sed 's/ *|.*//' <<<"$row")
  read -r -a after <<<"${row#*|}"
  name=${before//[;=]/-}
  [[ $before == - ]] && name=no-file
  run_case "settings-$name" settings_case "$before" "${after[@]}"
done

# A target folder is kept as it was read, also after a refused run.
settings_keep_target() {
  random_file "$case_dir/data.bin" 25000
  write_settings 0 1 'X:\nirgends\'
  parcella "$(win_path "$case_dir/data.bin")"
  expect_status 1
  expect_settings 0 1 'X:\nirgends\'
}
run_case settings-keep-target settings_keep_target

finish
