#!/usr/bin/env bash
# Two things that meet one segment set at the same time: a second run of
# Parcella.exe while the first one still works on the set, and another
# program that holds a segment open while the unattended merge wants to
# delete it.
source "$(dirname "$0")/lib.bash"

if [[ -z $driver || ! -f $driver ]]; then
  echo "the driver program is missing" >&2
  exit 1
fi

# The first run of a busy case copies gigabytes.
parcella_limit=600

mib=$((1024 * 1024))
ask_cancel="Soll der Vorgang abgebrochen werden?"

busy_text() { # busy_text FILE_NAME
  printf '%s\n' "Die Segmente von $1 werden gerade von einem anderen Vorgang bearbeitet.\rVersuchen Sie es noch einmal, wenn er beendet ist."
}

sparse_file() { # sparse_file PATH SIZE
  truncate -s "$2" "$1"
}

# wait_for_file PATTERN [SECONDS]: until a file matching PATTERN is in the
# case folder.
wait_for_file() {
  local pattern=$1 seconds=${2:-120} i
  for ((i = 0; i < seconds * 10; i++)); do
    [[ -n $(find "$case_dir" -maxdepth 1 -name "$pattern" -print -quit) ]] && return 0
    sleep 0.1
  done
  fail "no $pattern appeared within $seconds seconds"
  return 1
}

# What a second run must leave as it was: every file's name, size,
# modification time and inode, the first run's lock and temporary files
# included (its copy writes nothing while its question is open). Cheaper
# than reading gigabytes, and no refused run rewrites a file and puts its
# time back.
folder_state() {
  find "$1" -mindepth 1 -maxdepth 1 -printf '%f %s %T@ %i\n' | LC_ALL=C sort
}

# --- a second run on a set that a first run works on -----------------------------

# The first run is held at a known point: Escape during its copy asks
# whether to cancel, and the copy waits for the answer. Every second run
# then meets a set whose copy is half done, however fast the machine is;
# "Nein" lets the first run complete.
#
# FIRST RUN (merge: four 512 MiB segments beside an older file of the
# name; split: a 3 GiB file into 256 MByte segments) | THE FILE THAT SHOWS
# ITS COPY HAS BEGUN | WHAT THE SECOND RUNS ARE GIVEN
busy_table=(
  "merge data.bin.001 | ~pc*m00.tmp  | data.bin data.bin.003"
  "split data.bin     | data.bin.002 | data.bin data.bin.002"
)

busy_case() {
  local kind=$1 first=$2 begun=$3 i
  shift 3
  local -a expected=()
  case $kind in
    merge)
      for i in 1 2 3 4; do sparse_file "$case_dir/data.bin.00$i" $((512 * mib)); done
      # A split of the name would cut this file into three segments.
      random_file "$case_dir/data.bin" 30000
      write_settings 10 0 ""
      expected=("data.bin $((2048 * mib))")
      ;;
    split)
      sparse_file "$case_dir/data.bin" $((3072 * mib))
      write_settings 256 1 ""
      mapfile -t expected < <(segment_lines data.bin "$((256 * mib))*12")
      expected+=("data.bin $((3072 * mib))" "$(checksum_entry data.bin 12)")
      ;;
  esac

  parcella_start "$(win_path "$case_dir/$first")"
  local first_run=$parcella_pid paused=0
  if wait_for_file "$begun" && drive escape && drive message Bestätigen 120; then
    paused=1
    expect_driven "the question of the first run" "Bestätigen|$ask_cancel"
  fi
  if ((paused && !case_failed)); then
    [[ -n $(find "$case_dir" -maxdepth 1 -name '~pc*l00.tmp' -print -quit) ]] ||
      fail "the first run holds no lock file beside the set"
    local before second
    before=$(folder_state "$case_dir")
    for second in "$@"; do
      second_run "$second"
      [[ $(folder_state "$case_dir") == "$before" ]] ||
        fail "the run given $second changed the folder:
$(folder_state "$case_dir" | sed 's/^/       /')"
    done
  fi

  # A first run whose set a second run changed would only meet errors of
  # its own now; the case has failed already.
  parcella_pid=$first_run
  if ((paused && !case_failed)) && drive answer no Bestätigen; then
    parcella_wait
  else
    parcella_stop
    parcella_wait
    return
  fi
  expect_status 0
  # The split's twelve segments get recovery data (in a second pass, as
  # 256 MByte segments' worth does not fit in memory); it is checked here
  # and left out of the listing.
  if [[ $kind == split ]]; then
    [[ -f $case_dir/data.bin.par2 ]] && compgen -G "$case_dir/data.bin.vol*.par2" >/dev/null ||
      fail "no recovery data beside the split's segments"
    rm -f "$case_dir"/data.bin*.par2
  fi
  # Done, and nothing of the run left: no lock file, no temporary file.
  expect_listing "$case_dir" "${expected[@]}"
  # Gigabytes that no later case needs.
  rm -f "$case_dir"/data.bin*
}

# second_run ARGUMENT: Parcella.exe given ARGUMENT shows the busy box and
# ends with exit status 1. Only boxes titled "Fehler" are looked at: the
# first run's question stays open meanwhile. The first box shown is kept
# as a screenshot.
busy_shots=0
second_run() {
  local argument=$1 answered=0
  parcella_start "$(win_path "$case_dir/$argument")"
  if drive message Fehler 60; then
    if [[ $driven != "Fehler|$(busy_text data.bin)" ]]; then
      fail "the run given $argument: box '$driven'"
    else
      if ((busy_shots == 0)); then
        screenshot busy-box Fehler
        busy_shots=1
      fi
      drive answer ok Fehler && answered=1
    fi
  fi
  ((answered)) || parcella_stop
  parcella_wait
  expect_status 1
}

for row in "${busy_table[@]}"; do
  IFS='|' read -r first begun seconds <<<"$row"
  read -r -a first <<<"$first"
  read -r -a seconds <<<"$seconds"
  run_case "busy-${first[0]}" busy_case "${first[@]}" "${begun// /}" "${seconds[@]}"
done

# --- a segment that another program holds ---------------------------------------

# hold_start PATH: another Windows program holds the file open, without
# letting it be deleted, until hold_end.
hold_start() {
  holder_release=$case_dir.release
  holder_out=$work/logs/$case_name.holder
  rm -f "$holder_release"
  : >"$holder_out"
  mkfifo "$holder_release"
  # Opened for reading and writing, the pipe does not wait for a writer,
  # and the holder's input never ends: only the line of hold_end ends it.
  timeout 330 wine "$driver" hold "$(win_path "$1")" 300 <>"$holder_release" >"$holder_out" 2>&1 &
  holder_pid=$!
  local i
  for ((i = 0; i < 600; i++)); do
    [[ $(tr -d '\r' <"$holder_out") == held ]] && return 0
    kill -0 "$holder_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "the holder did not get $(basename "$1"): $(tr -d '\r' <"$holder_out")"
  return 1
}

# hold_end: the holder lets go of the file and ends.
hold_end() {
  echo 1<>"$holder_release"
  local held=0
  wait "$holder_pid" || held=$?
  ((held == 0)) || fail "the holder ended with status $held: $(tr -d '\r' <"$holder_out")"
  rm -f "$holder_release"
}

# THE SEGMENT HELD | THE SEGMENT OPENED | WHAT STAYS OF THE SET
held_table=(
  "001 003 | data.bin.001 data.bin.002 data.bin.003 data.bin.sha256"
  "002 001 | data.bin.002 data.bin.sha256"
  "003 001 | data.bin.003 data.bin.sha256"
)

# A set that Parcella split is merged while a segment of it is held: the
# file is restored, what cannot go stays and is named, exit status 4.
held_case() {
  local held=$1 given=$2 stays=$3
  random_file "$case_dir/data.bin" 25000
  cp "$case_dir/data.bin" "$case_dir.source"
  write_settings 10 0 ""
  parcella "$(win_path "$case_dir/data.bin")"
  expect_status 0
  rm "$case_dir/data.bin"
  local set target message name
  set=$(listing "$case_dir")
  target="$(win_path "$case_dir")\\data.bin"
  if [[ $held == 001 ]]; then
    message="$target wurde wiederhergestellt, aber das Segment data.bin.001 konnte nicht gelöscht werden.\rDarum bleiben alle Segmente erhalten; löschen Sie sie, sobald kein anderes Programm sie mehr benutzt."
  else
    message="$target wurde wiederhergestellt, aber diese Dateien des Segmentsatzes konnten nicht gelöscht werden:\rdata.bin.$held\rLöschen Sie sie, sobald kein anderes Programm sie mehr benutzt."
  fi
  local -a expected=("data.bin 25000")
  for name in $stays; do expected+=("$(awk -v name="$name" '$1 == name' <<<"$set")"); done

  hold_start "$case_dir/data.bin.$held" || { hold_end; return; }
  parcella_start "$target.$given"
  expect_box ok Fehler "$message"
  finish_run
  expect_status 4
  expect_same "$case_dir/data.bin" "$case_dir.source"
  expect_listing "$case_dir" "${expected[@]}"
  hold_end

  # With the first segment the whole set stayed: once the other program
  # has let go, the next merge restores the whole file and removes the set.
  if [[ $held == 001 ]] && ((!case_failed)); then
    parcella "$target.001"
    expect_status 0
    expect_listing "$case_dir" "data.bin 25000"
    expect_same "$case_dir/data.bin" "$case_dir.source"
  fi
}

for row in "${held_table[@]}"; do
  IFS='|' read -r segments stays <<<"$row"
  read -r held given <<<"$segments"
  run_case "held-$held" held_case "$held" "$given" "$stays"
done

finish
