#!/usr/bin/env bash
# The options button beside the size field and its menu, used as a user
# would: the sizes for mail and CD fill the field and the unit, "In N
# Segmente teilen …" asks for N in a dialog of its own and splits into
# exactly that many segments, and the amount of recovery data is chosen,
# stored and used. Screenshots at 96 and 144 DPI of the window, the open
# menu and the number dialog; everything of the window outside the new
# button is compared pixel by pixel with the window as it was before it.
source "$(dirname "$0")/lib.bash"

if [[ -z $driver || ! -f $driver ]]; then
  echo "the driver program is missing" >&2
  exit 1
fi
references=$(dirname "$0")/reference

# --- texts of the program ------------------------------------------------------------

split_title="Zu teilende Datei angeben"
parts_caption="In N Segmente teilen"
range_text="Bitte geben Sie eine Zahl von 1 bis 99 ein."
recovery="Wiederherstellung: "

# menu_lines CHECKED_PRESET RECOVERY_LINE [EXTRA]: the menu as the driver
# prints it, with preset number CHECKED_PRESET (1-4, 0 none) checked and
# the recovery item RECOVERY_LINE (0 automatisch, 1 keine, 2-4 one to
# three segments, 5 EXTRA: an item of its own for a value only the
# settings file holds) checked.
menu_lines() {
  local preset=$1 choice=$2 extra=${3:-} i=0 line
  local -a presets=(
    'E-Mail-Anhang bis 10 MB\t7000 KByte'
    'E-Mail-Anhang bis 25 MB\t17 MByte'
    'CD (700 MB)\t700 MByte'
    'Größtes Segment (USB-Stick, Upload)\t2047 MByte'
  )
  local -a amounts=("automatisch (ab 10 Segmenten)" keine "1 Segment" "2 Segmente" "3 Segmente")
  for line in "${presets[@]}"; do
    i=$((i + 1))
    printf '%s|%d\n' "$line" $((i == preset))
  done
  printf '%s\n' - "In N Segmente teilen …|0" -
  i=0
  for line in "${amounts[@]}"; do
    printf '%s%s|%d\n' "$recovery" "$line" $((i == choice))
    i=$((i + 1))
  done
  [[ -n $extra ]] && printf '%s%s|1\n' "$recovery" "$extra"
  return 0
}

expect_menu() { # expect_menu ARGS OF menu_lines
  drive menu || return 1
  expect_driven "menu" "$(menu_lines "$@")"
}

# choose PREFIX: the menu item beginning with PREFIX, chosen by keyboard.
choose() {
  drive choose "$1" || return 1
  [[ $driven == "$1"* ]] || fail "chose '$driven', wanted '$1…'"
}

# expect_ini_line KEY VALUE: the settings file holds KEY=VALUE; VALUE
# empty: no line of KEY at all.
expect_ini_line() {
  local got
  got=$(tr -d '\r' <"$ini" 2>/dev/null | grep "^$1=")
  if [[ -z $2 ]]; then
    [[ -z $got ]] || fail "settings: '$got', expected no key $1"
  else
    [[ $got == "$1=$2" ]] || fail "settings: '${got:-no key $1}', expected '$1=$2'"
  fi
}

# expect_recovery_data FOLDER NAME yes|no: NAME.par2 and its volumes are
# there, or there is no recovery file at all.
expect_recovery_data() {
  local folder=$1 name=$2
  if [[ $3 == yes ]]; then
    [[ -f $folder/$name.par2 ]] && compgen -G "$folder/$name.vol*.par2" >/dev/null ||
      fail "no recovery data: $(listing "$folder" | tr '\n' ' ')"
  else
    ! compgen -G "$folder/*.par2" >/dev/null || fail "recovery data written: $(listing "$folder" | tr '\n' ' ')"
  fi
}

# --- the sizes --------------------------------------------------------------------------

# Each row: the item's text | the size field and unit afterwards | the
# preset's place in the menu. The window starts at 1 MByte, which no
# preset has; the chosen one is stored when the program ends.
preset_table=(
  "E-Mail-Anhang bis 10 MB              | 7000 kbyte | 1 | 7000 0"
  "E-Mail-Anhang bis 25 MB              | 17 mbyte   | 2 | 17 1"
  "CD (700 MB)                          | 700 mbyte  | 3 | 700 1"
  "Größtes Segment (USB-Stick, Upload)  | 2047 mbyte | 4 | 2047 1"
)

preset_case() {
  local item=$1 fields=$2 place=$3 stored=$4
  if start_window 1 1 ""; then
    expect_menu 0 0 &&
      choose "$item" &&
      drive fields && expect_driven "size field and unit" "$fields" &&
      expect_menu "$place" 0 &&
      close_window
  fi
  finish_run
  expect_status 0
  # shellcheck disable=SC2086
  expect_settings $stored ""
}

trim() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//' <<<"$1"; }

for row in "${preset_table[@]}"; do
  IFS='|' read -r item fields place stored <<<"$row"
  run_case "preset-$(trim "$place")" preset_case "$(trim "$item")" "$(trim "$fields")" "$(trim "$place")" \
    "$(trim "$stored")"
done

# A size typed by hand that matches a preset's number but not its unit is
# no preset.
preset_other_unit() {
  if start_window 7000 1 ""; then
    expect_menu 0 0 && drive size 17 kbyte && expect_menu 0 0 && drive size 17 mbyte && expect_menu 2 0 &&
      close_window
  fi
  finish_run
  expect_status 0
}
run_case preset-other-unit preset_other_unit

# The keyboard: Tab goes from the unit to the button, Space and Enter open
# the menu there, Escape closes it and the focus stays on the button.
keyboard() {
  if start_window 10 0 ""; then
    drive click mbyte && drive click kbyte && drive focus && expect_driven "focus" kbyte &&
      press_keys Tab && drive focus && expect_driven "focus after Tab" options &&
      press_keys space && drive menuclose 10 &&
      press_keys Return && drive menuclose 10 &&
      drive focus && expect_driven "focus after the menu" options &&
      press_keys Tab && drive focus && expect_driven "focus after the next Tab" help &&
      close_window
  fi
  finish_run
  expect_status 0
  expect_settings 10 0 ""
}
run_case keyboard keyboard

# --- in N segments ------------------------------------------------------------------------

# N = 3 for 25000 bytes: the smallest size that gives three segments,
# 8334 bytes. The dialog offers 2 at first. The size field keeps its value.
parts_three() {
  random_file "$case_dir/data.bin" 25000
  cp "$case_dir/data.bin" "$case_dir.source"
  local path
  path="$(win_path "$case_dir")\\data.bin"
  if start_window 10 0 ""; then
    choose "In N Segmente teilen" &&
      drive numberfield && expect_driven "number dialog" "$parts_caption|2" &&
      drive number 3 && expect_driven "caption" "$parts_caption" &&
      drive open "$path" && expect_driven "open dialog" "$split_title" &&
      expect_box ok Informationen "$(split_done "$path" 3)" &&
      expect_box yes Bestätigen "$ask_verify" &&
      expect_box ok Informationen "$verified" &&
      expect_box no Bestätigen "$(ask_delete "$path")" &&
      drive fields && expect_driven "size field" "10 kbyte" &&
      close_window
  fi
  finish_run
  expect_status 0
  expect_listing "$case_dir" "data.bin 25000" "data.bin.001 8334" "data.bin.002 8334" "data.bin.003 8332" \
    "$(checksum_entry data.bin 3)"
  expect_joined "$case_dir" data.bin "$case_dir.source"
  expect_checksums "$case_dir" data.bin
  expect_settings 10 0 ""
}
run_case parts-three parts_three

# No size gives six segments of ten bytes: refused, nothing written. The
# dialog offers the last number confirmed in this run.
parts_impossible() {
  random_file "$case_dir/ten.bin" 10
  local path before
  path="$(win_path "$case_dir")\\ten.bin"
  before=$(snapshot "$case_dir")
  if start_window 10 0 ""; then
    choose "In N Segmente teilen" && drive number 6 && drive open "$path" &&
      expect_box ok Fehler "Die Datei $path (10 Bytes) lässt sich nicht in genau 6 Segmente teilen: Segmente von 2 Bytes ergeben 5, Segmente von 1 Byte ergeben 10." &&
      drive quiet 2 &&
      choose "In N Segmente teilen" &&
      drive numberfield && expect_driven "number dialog again" "$parts_caption|6" &&
      drive cancel "$parts_caption" &&
      close_window
  fi
  finish_run
  expect_status 0
  expect_unchanged "$case_dir" "$before"
}
run_case parts-impossible parts_impossible

# 0, 100 and nothing are no number from 1 to 99: the dialog says so and
# stays; cancelled, nothing is asked for and nothing written.
parts_range() {
  random_file "$case_dir/data.bin" 25000
  local before
  before=$(snapshot "$case_dir")
  if start_window 10 0 ""; then
    choose "In N Segmente teilen" &&
      drive number 0 && expect_box ok Fehler "$range_text" &&
      drive number 100 && expect_box ok Fehler "$range_text" &&
      drive number "" && expect_box ok Fehler "$range_text" &&
      drive numberfield && expect_driven "the dialog after the message" "$parts_caption|" &&
      drive cancel "$parts_caption" &&
      drive quiet 2 &&
      close_window
  fi
  finish_run
  expect_status 0
  expect_unchanged "$case_dir" "$before"
}
run_case parts-range parts_range

# Cancelling the open dialog after N writes nothing either.
parts_open_cancelled() {
  random_file "$case_dir/data.bin" 25000
  local before
  before=$(snapshot "$case_dir")
  if start_window 10 0 ""; then
    choose "In N Segmente teilen" && drive number 3 &&
      drive cancel "$split_title" && drive quiet 2 && close_window
  fi
  finish_run
  expect_status 0
  expect_unchanged "$case_dir" "$before"
}
run_case parts-open-cancelled parts_open_cancelled

# --- recovery data -------------------------------------------------------------------------

# Chosen in the menu, stored when the program ends, checked again after a
# restart.
recovery_stored() {
  if start_window 10 0 ""; then
    choose "${recovery}2 Segmente" && expect_menu 0 3 && close_window
  fi
  finish_run
  expect_status 0
  expect_ini_line Wiederherstellung 2
  if ((!case_failed)) && start_window; then
    expect_menu 0 3 && close_window
  fi
  finish_run
  expect_status 0
  expect_settings 10 0 ""
  expect_ini_line Wiederherstellung 2
}
run_case recovery-stored recovery_stored

# split_with_menu SIZE_FILE SEGMENTS ITEM: a split with the size field's 10
# KByte after choosing ITEM, both questions answered No.
split_with_menu() {
  local bytes=$1 count=$2 item=$3 path
  random_file "$case_dir/data.bin" "$bytes"
  path="$(win_path "$case_dir")\\data.bin"
  if start_window 10 0 ""; then
    choose "$item" &&
      drive click split && drive open "$path" &&
      expect_box ok Informationen "$(split_done "$path" "$count")" &&
      expect_box no Bestätigen "$ask_verify" &&
      expect_box no Bestätigen "$(ask_delete "$path")" &&
      close_window
  fi
  finish_run
  expect_status 0
}

# Two segments' worth for three segments, where the default rule writes
# none.
recovery_split_two() {
  split_with_menu 25000 3 "${recovery}2 Segmente"
  expect_recovery_data "$case_dir" data.bin yes
  expect_joined "$case_dir" data.bin "$case_dir/data.bin"
}
run_case recovery-split-two recovery_split_two

# None for twelve segments, where the default rule writes some.
recovery_split_none() {
  split_with_menu 120000 12 "${recovery}keine"
  expect_recovery_data "$case_dir" data.bin no
  expect_ini_line Wiederherstellung 0
}
run_case recovery-split-none recovery_split_none

# The unattended run uses the stored amount too.
recovery_unattended() {
  random_file "$case_dir/data.bin" 25000
  write_ini "Groesse=10" "MByte=0" "Zielverzeichnis=" "Wiederherstellung=1"
  parcella "$(win_path "$case_dir/data.bin")"
  expect_status 0
  expect_recovery_data "$case_dir" data.bin yes
  expect_joined "$case_dir" data.bin "$case_dir/data.bin"
}
run_case recovery-unattended recovery_unattended

# A value only the settings file holds has an item of its own, checked;
# "automatisch" removes the key.
recovery_from_file() {
  write_ini "Groesse=10" "MByte=0" "Zielverzeichnis=" "Wiederherstellung=5"
  if start_window; then
    expect_menu 0 5 "5 Segmente (aus der Einstellungsdatei)" &&
      choose "${recovery}automatisch" && expect_menu 0 0 && close_window
  fi
  finish_run
  expect_status 0
  expect_settings 10 0 ""
  expect_ini_line Wiederherstellung ""
}
run_case recovery-from-file recovery_from_file

# --- screenshots and the pixels of the window --------------------------------------------------

# The window as it was before the button, taken the same way; everything
# outside the button must be unchanged to the pixel. The button's rectangle
# is painted black in both pictures; the difference pictures stay as
# artefacts when pixels differ.
compare_outside_button() { # compare_outside_button DPI
  local dpi=$1 reference=$references/base-window-$1dpi.png shot=$artefacts/options-window-$1dpi.png
  local x y w h differing
  [[ -f $reference ]] || { fail "no reference picture $reference"; return 1; }
  drive rect options || return 1
  read -r x y w h <<<"$driven"
  local mask="rectangle $x,$y $((x + w - 1)),$((y + h - 1))"
  local masked=$work/logs/$case_name
  convert "$reference" -fill black -draw "$mask" "$masked-reference.png" &&
    convert "$shot" -fill black -draw "$mask" "$masked-window.png" || {
    fail "cannot mask the pictures"
    return 1
  }
  differing=$(compare -metric AE "$masked-reference.png" "$masked-window.png" \
    "$artefacts/options-diff-$dpi-dpi.png" 2>&1 >/dev/null)
  echo "     $dpi dpi: button at $x,$y ${w}x$h in the window; $differing pixels differ outside it"
  if [[ $differing == 0 ]]; then
    rm -f "$artefacts/options-diff-$dpi-dpi.png"
  else
    cp "$masked-reference.png" "$artefacts/options-reference-masked-$dpi-dpi.png"
    cp "$masked-window.png" "$artefacts/options-window-masked-$dpi-dpi.png"
    fail "$differing pixels differ outside the button at $dpi dpi"
  fi
}

screens_run() { # screens_run DPI CLIENT
  local dpi=$1
  if start_window 10 0 ""; then
    drive client && expect_driven "client area at $dpi dpi" "$2"
    sleep 2
    screenshot "options-window-${dpi}dpi" Parcella
    compare_outside_button "$dpi"
    # Again: the capture must be repeatable for the comparison to mean
    # anything.
    screenshot "options-window-${dpi}dpi" Parcella
    compare_outside_button "$dpi"
    drive menuopen && sleep 1 && screenshot "options-menu-${dpi}dpi" && drive menuclose
    choose "In N Segmente teilen" && drive numberfield && sleep 1 &&
      screenshot "options-number-${dpi}dpi" && drive cancel "$parts_caption"
    close_window
  fi
  finish_run
  expect_status 0
}

dpi_table=(
  "96  446x479"
  "144 669x719"
)

for row in "${dpi_table[@]}"; do
  read -r -a fields <<<"$row"
  run_case "screens-${fields[0]}" with_dpi "${fields[0]}" screens_run "${fields[@]}"
done

finish
