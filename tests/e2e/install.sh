#!/usr/bin/env bash
# The install button of Parcella.exe: the task dialog's answers, the
# association written below HKEY_CURRENT_USER\Software\Classes, the SendTo
# shortcut, and a segment opened through the registered command line of a
# program that lives in a folder with a blank. The SendTo folder is pointed
# at a folder of the case; the registry is put back at the end.
source "$(dirname "$0")/lib.bash"

if [[ -z $driver || ! -f $driver ]]; then
  echo "the driver program is missing" >&2
  exit 1
fi

classes='HKCU\Software\Classes'
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
question='Dateiendungen verknüpfen'

# reg_default KEY: the key's default value; fails when the key is missing.
reg_default() {
  local out
  out=$(timeout 60 wine reg query "$1" /ve 2>/dev/null | tr -d '\r') || return 1
  # The default value's name is localised: "(Default)", "(Standard)", ...
  sed -nE 's/^ +\([^)]*\) +REG_SZ( +|$)//p' <<<"$out"
}

reg_exists() {
  timeout 60 wine reg query "$1" >/dev/null 2>&1
}

# The association keys go again, all in one run of regedit.
remove_association() {
  local reg=$work/remove.reg n
  {
    printf 'REGEDIT4\r\n\r\n'
    for ((n = 0; n <= 99; n++)); do
      printf '[-HKEY_CURRENT_USER\\Software\\Classes\\.%03d]\r\n' "$n"
    done
    printf '[-HKEY_CURRENT_USER\\Software\\Classes\\Parcella]\r\n'
  } >"$reg"
  timeout 60 wine regedit /s "$(win_path "$reg")" >/dev/null 2>&1
}

if reg_exists "$classes\\Parcella" || reg_exists "$classes\\.000"; then
  echo "the Wine prefix already holds an association of .000 or Parcella" >&2
  exit 1
fi
send_to_before=$(timeout 60 wine reg query "$shell_folders" /v SendTo 2>/dev/null | tr -d '\r' |
  sed -n 's/^ *SendTo *REG_SZ *//p')
restore() {
  remove_association
  if [[ -n $send_to_before ]]; then
    timeout 60 wine reg add "$shell_folders" /v SendTo /d "$send_to_before" /f >/dev/null 2>&1
  else
    timeout 60 wine reg delete "$shell_folders" /v SendTo /f >/dev/null 2>&1
  fi
}
trap restore EXIT

# install_with ANSWER: the program, copied into "$case_dir/Mein Programm",
# is started, its install button pressed and the question answered (yes =
# "Nur .000", no = "Alle", cancel = "Abbrechen"); then it is closed.
install_with() {
  mkdir -p "$case_dir/Mein Programm" "$case_dir/sendto"
  cp "$exe" "$case_dir/Mein Programm/Parcella.exe"
  timeout 60 wine reg add "$shell_folders" /v SendTo /d "$(win_path "$case_dir/sendto")" /f >/dev/null 2>&1
  local program=$exe
  exe="$case_dir/Mein Programm/Parcella.exe"
  parcella_start
  exe=$program
  if drive main && drive click install; then
    if [[ $1 == cancel ]]; then
      drive cancel "$question" && expect_driven "dialog" "$question"
    else
      drive answer "$1" "$question"
    fi
    drive main && drive close
  fi
  ((case_failed)) && parcella_stop
  parcella_wait
  expect_status 0
}

# expect_key KEY VALUE: the key's default value is VALUE.
expect_key() {
  local value
  if ! value=$(reg_default "$1"); then
    fail "$1 is missing"
  elif [[ $value != "$2" ]]; then
    fail "$1: '$value', expected '$2'"
  fi
}

expect_no_key() {
  reg_exists "$1" && fail "$1 was written"
}

cancel_writes_nothing() {
  install_with cancel
  expect_no_key "$classes\\.000"
  expect_no_key "$classes\\Parcella"
  expect_listing "$case_dir/sendto"
}
run_case abbrechen cancel_writes_nothing

only_zero() {
  # .001 belongs to another program and keeps that.
  timeout 60 wine reg add "$classes\\.001" /ve /d Anderes /f >/dev/null 2>&1
  install_with yes
  expect_key "$classes\\.000" Parcella
  expect_key "$classes\\.001" Anderes
  expect_no_key "$classes\\.002"
  [[ -f $case_dir/sendto/Parcella.lnk ]] || fail "no Parcella.lnk in the SendTo folder"
  remove_association
}
run_case nur-000 only_zero

all_and_open() {
  install_with no
  local n program
  for ((n = 0; n <= 99; n++)); do
    expect_key "$(printf '%s\\.%03d' "$classes" "$n")" Parcella
  done
  expect_no_key "$classes\\.100"
  program=$(win_path "$case_dir/Mein Programm/Parcella.exe")
  expect_key "$classes\\Parcella" Parcella
  expect_key "$classes\\Parcella\\DefaultIcon" "$program"
  expect_key "$classes\\Parcella\\shell\\open\\command" "\"$program\" \"%1\""
  [[ -f $case_dir/sendto/Parcella.lnk ]] || fail "no Parcella.lnk in the SendTo folder"

  # Opening a segment: the registered command line with %1 replaced, run
  # as it stands by the command interpreter.
  local command
  command=$(reg_default "$classes\\Parcella\\shell\\open\\command") || return
  random_file "$case_dir/data.bin" 25000
  cp "$case_dir/data.bin" "$case_dir.source"
  split -b 10240 -d -a 3 --numeric-suffixes=1 "$case_dir/data.bin" "$case_dir/data.bin."
  rm "$case_dir/data.bin"
  printf '@%s\r\n' "${command//%1/$(win_path "$case_dir/data.bin.002")}" >"$case_dir/open.bat"
  status=0
  timeout "$parcella_limit" wine cmd /c "$(win_path "$case_dir/open.bat")" \
    >>"$work/logs/$case_name.out" 2>&1 || status=$?
  expect_status 0
  expect_same "$case_dir/data.bin" "$case_dir.source"
  [[ ! -e $case_dir/data.bin.001 ]] || fail "the segments were not removed"
}
run_case alle-und-oeffnen all_and_open

finish
