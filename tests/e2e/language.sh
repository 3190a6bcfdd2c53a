#!/usr/bin/env bash
# The program in its user's language. A German user sees the window, a
# refusal box and the about dialog exactly as they always were: each is
# compared pixel by pixel with a picture of the German program taken before
# it had a second language (the about dialog's build date masked, since it
# is the date of the program file). An English user and a French one read
# English. Screenshots of all three at 96 and 144 DPI stay as artefacts.
# The references are these screenshots of a German run, copied from the
# artefacts, unmasked.
source "$(dirname "$0")/lib.bash"

if [[ -z $driver || ! -f $driver ]]; then
  echo "the driver program is missing" >&2
  exit 1
fi
references=$(dirname "$0")/reference

# --- texts per language ----------------------------------------------------------------

# The main window's captions as the driver's "captions" prints them.
german_captions='target|Zielverzeichnis
split|Splitten
merge|Zusammenführen
batch|Batch Datei
install|&Installieren
info|&Info
help|&Hilfe
exit|Beenden
kbyte|KByte
mbyte|MByte
options|Optionen
label|Größe eines Segements
unit|Einheit'
english_captions='target|Target folder
split|Split
merge|Merge
batch|Batch file
install|&Install
info|&About
help|&Help
exit|Exit
kbyte|KByte
mbyte|MByte
options|Options
label|Segment size
unit|Unit'

# LANG|captions|refusal box "title|text"|about dialog caption|its first button
language_rows=(
  "de_DE.UTF-8|german|Fehler|Größe kann nur positiv sein!|Info über Parcella|&Neue Version"
  "en_US.UTF-8|english|Error|The size must be a positive number.|Info about Parcella|&Get new Version"
  "fr_FR.UTF-8|english|Error|The size must be a positive number.|Info about Parcella|&Get new Version"
)

# --- pictures --------------------------------------------------------------------------

# same_picture NAME [MASK]: the artefact NAME.png against the reference of
# that name, pixel by pixel, with the rectangle MASK ("x y w h") painted
# black in both first.
same_picture() {
  local name=$1 mask=${2:-} shot=$artefacts/$1.png reference=$references/$1.png
  local x y w h draw=() differing
  if [[ -n $mask ]]; then
    read -r x y w h <<<"$mask"
    draw=(-fill black -draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))")
  fi
  [[ -f $reference ]] || { fail "no reference picture $reference"; return 1; }
  local masked=$work/logs/$name
  convert "$reference" "${draw[@]}" "$masked-reference.png" && convert "$shot" "${draw[@]}" "$masked-shot.png" ||
    { fail "cannot mask the pictures of $name"; return 1; }
  differing=$(compare -metric AE "$masked-reference.png" "$masked-shot.png" "$artefacts/$name-diff.png" 2>&1 >/dev/null)
  echo "     $name: $differing pixels differ from the German program as it was"
  if [[ $differing == 0 ]]; then
    rm -f "$artefacts/$name-diff.png"
  else
    fail "$differing pixels of $name differ"
  fi
}

# --- the run ---------------------------------------------------------------------------

in_language() { # in_language DPI ROW
  local dpi=$1 lang captions box_title box_text info_caption info_button
  IFS='|' read -r lang captions box_title box_text info_caption info_button <<<"$2"
  local -x LANG=$lang
  local tag=${lang%%_*}-${dpi}dpi german=""
  [[ $lang == de_* ]] && german=1
  if start_window 10 0 ""; then
    {
      if [[ $captions == german ]]; then
        drive captions && expect_driven captions "$german_captions"
      else
        drive captions && expect_driven captions "$english_captions"
      fi
      sleep 2
      screenshot "language-window-$tag" Parcella
      [[ -n $german ]] && same_picture "language-window-$tag"
      # A refusal: a size of 0.
      drive size 0 && drive click split && drive message any &&
        expect_driven "refusal box" "$box_title|$box_text" && sleep 1 &&
        screenshot "language-refusal-$tag" "$box_title"
      [[ -n $german ]] && same_picture "language-refusal-$tag"
      drive answer ok "$box_title" && drive size 10 &&
        drive click info && drive infowait &&
        drive infocaption && expect_driven "about caption" "$info_caption" &&
        drive infotext newversion && expect_driven "about button" "$info_button" && sleep 1 &&
        screenshot "language-about-$tag" "$info_caption"
      if [[ -n $german ]] && drive inforect date; then
        # The date's label is as wide as its text, which is as long as the
        # program file's date: the mask runs to the picture's right edge.
        local x y w h width
        read -r x y w h <<<"$driven"
        width=$(identify -format %w "$artefacts/language-about-$tag.png")
        same_picture "language-about-$tag" "$x $y $((width - x)) $h"
      fi
      drive infoclick ok && drive infogone
    } && close_window
  fi
  finish_run
  expect_status 0
}

for dpi in 96 144; do
  for row in "${language_rows[@]}"; do
    run_case "language-${row%%_*}-$dpi" with_dpi "$dpi" in_language "$dpi" "$row"
  done
done

finish
