#!/usr/bin/env bash
# Parcella.exe with its window: the plain start and close, and the error
# report of an unattended run that fails on input or output, after which
# the main window stays open for interactive use.
source "$(dirname "$0")/lib.bash"

if [[ -z $driver || ! -f $driver ]]; then
  echo "the driver program is missing" >&2
  exit 1
fi

# Started without a path: the main window opens; closing it ends the
# program normally and writes the settings of a first start.
start_and_close() {
  parcella_start
  if drive main; then
    screenshot main-window
    drive close
  fi
  ((case_failed)) && parcella_stop
  parcella_wait
  expect_status 0
  expect_settings 0 1 ""
}
run_case start-and-close start_and_close

# Each prepares the case folder and prints the path to split, relative to
# the case folder.
missing_file() {
  echo fehlt.bin
}
read_only_target_folder() {
  random_file "$case_dir/data.bin" 25000
  mkdir "$case_dir/ziel"
  chmod a-w "$case_dir/ziel"
  write_settings 10 0 "$(win_path "$case_dir")\\ziel\\"
  echo data.bin
}
target_folder_missing() {
  random_file "$case_dir/data.bin" 25000
  write_settings 10 0 "$(win_path "$case_dir")\\fehlt\\"
  echo data.bin
}

error_report_case() {
  local argument target
  write_settings 10 0 ""
  argument=$("$1")
  target=$(tr -d '\r' <"$ini" | sed -n 's/^Zielverzeichnis=//p')

  parcella_start "$(win_path "$case_dir/$argument")"
  if drive box; then
    [[ -n $driven ]] || fail "the error box has no text"
    echo "     error box: $driven"
    [[ $case_name == missing-file ]] && screenshot error-box
    if drive ok && drive main; then
      [[ $case_name == missing-file ]] && screenshot main-window-after-error
      drive close
    fi
  fi
  ((case_failed)) && parcella_stop
  parcella_wait

  expect_status 2
  expect_settings 10 0 "$target"
  [[ -z $(find "$case_dir" -name '*.0[0-9][0-9]') ]] || fail "segments were written"
}

for prepare in missing_file read_only_target_folder target_folder_missing; do
  run_case "${prepare//_/-}" error_report_case "$prepare"
done

finish
