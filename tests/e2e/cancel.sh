#!/usr/bin/env bash
# Escape during a long copy: the question, "Ja" and what is left on the
# disk afterwards, in the unattended and the interactive mode; "Nein" lets
# the copy go on. The sources are large sparse files, so that the copy is
# still running when the key arrives.
source "$(dirname "$0")/lib.bash"

if [[ -z $driver || ! -f $driver ]]; then
  echo "the driver program is missing" >&2
  exit 1
fi

parcella_limit=600

gib=$((1024 * 1024 * 1024))
ask_cancel="Soll der Vorgang abgebrochen werden?"
split_title="Zu teilende Datei angeben"

sparse_file() { # sparse_file PATH SIZE
  truncate -s "$2" "$1"
}

# cancel_copy: Escape once the window shows the copy, then "Ja".
cancel_copy() {
  drive escape && expect_box yes Bestätigen "$ask_cancel" 120
}


# --- unattended ---------------------------------------------------------------

unattended_split() {
  sparse_file "$case_dir/data.bin" $((6 * gib))
  write_settings 100 1 ""
  parcella_start "$(win_path "$case_dir/data.bin")"
  cancel_copy && expect_box ok Informationen "Das Splitten wurde abgebrochen."
  finish_run
  expect_status 3
  # The segments written so far are gone; the source is as it was.
  expect_listing "$case_dir" "data.bin $((6 * gib))"
}
run_case unattended-split unattended_split

unattended_merge() {
  local i
  for i in $(seq -f %03g 1 40); do sparse_file "$case_dir/data.bin.$i" 104857600; done
  local before
  before=$(listing "$case_dir")
  write_settings 100 1 ""
  parcella_start "$(win_path "$case_dir/data.bin.007")"
  cancel_copy && expect_box ok Informationen "Das Zusammenführen wurde abgebrochen."
  finish_run
  expect_status 3
  # No restored file, no temporary file; every segment is still there.
  [[ $(listing "$case_dir") == "$before" ]] || fail "the folder changed: $(listing "$case_dir" | head -5)"
}
run_case unattended-merge unattended_merge

# Escape during the second pass that segments too large for their recovery
# data to be held in memory get: it stops like the copy, and nothing of the
# split stays.
unattended_split_recovery_pass() {
  local size=$((2 * gib + 5 * 1024 * 1024)) _
  sparse_file "$case_dir/data.bin" "$size"
  write_ini "Groesse=2047" "MByte=1" "Zielverzeichnis=" "Wiederherstellung=1"
  parcella_start "$(win_path "$case_dir/data.bin")"
  # The pass writes the recovery files under temporary names from its start.
  for _ in $(seq 1200); do
    compgen -G "$case_dir/~pc*p0[01].tmp" >/dev/null && break
    sleep 0.1
  done
  if compgen -G "$case_dir/~pc*p0[01].tmp" >/dev/null; then
    cancel_copy && expect_box ok Informationen "Das Splitten wurde abgebrochen."
  else
    fail "the recovery data's pass did not begin"
  fi
  finish_run
  expect_status 3
  expect_listing "$case_dir" "data.bin $size"
}
run_case unattended-split-recovery-pass unattended_split_recovery_pass

# --- interactive ----------------------------------------------------------------

# start_split WINDOWS_PATH MBYTES: the window, and a split of the file begun.
start_split() {
  parcella_start
  drive main && drive size "$2" mbyte && drive click split && drive open "$1" &&
    expect_driven "title of the open dialog" "$split_title"
}

interactive_split() {
  sparse_file "$case_dir/data.bin" $((6 * gib))
  local path
  path="$(win_path "$case_dir")\\data.bin"
  if start_split "$path" 100 && cancel_copy; then
    expect_box ok Informationen "Das Splitten wurde abgebrochen." && drive main && drive click exit
  fi
  finish_run
  expect_status 0
  expect_listing "$case_dir" "data.bin $((6 * gib))"
}
run_case interactive-split interactive_split

# "Nein" goes on where it stopped; then the verification, cancelled.
interactive_no_then_verify() {
  sparse_file "$case_dir/data.bin" $((2 * gib))
  local path
  path="$(win_path "$case_dir")\\data.bin"
  if start_split "$path" 1024 && drive escape && expect_box no Bestätigen "$ask_cancel" 120 &&
    expect_box ok Informationen "$path wurde in \r2 Segmente aufgeteilt" 300 &&
    expect_box yes Bestätigen "$ask_verify" && cancel_copy; then
    # The source is not offered for deletion after a cancelled check.
    expect_box ok Informationen "Der Vergleich wurde abgebrochen." && drive main && drive click exit
  fi
  finish_run
  expect_status 0
  expect_listing "$case_dir" "data.bin $((2 * gib))" "data.bin.001 $gib" "data.bin.002 $gib" \
    "$(checksum_entry data.bin 2)"
  # Neither the verification's file nor the merge's temporary one beside it.
  local left
  left=$(find "$user_folder" -name 'Tempdatei*' 2>/dev/null)
  [[ -z $left ]] || fail "temporary file left behind: $left"
}
run_case interactive-no-then-verify interactive_no_then_verify

finish
