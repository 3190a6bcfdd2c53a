#!/usr/bin/env bash
# Shows that check_chm.sh catches the faults a help build can have: each
# case compiles a help project with one fault and expects the check to
# fail; the unchanged project must pass. Every case runs for every project
# given (the German and the English help).
#   check_chm_faults.sh CHM_MAP TOPIC-DUMP-PROGRAM HELP-SOURCE-DIR...
# A HELP-SOURCE-DIR holds one project as the build stages it: parcella.hhp,
# its contents, pages, stylesheet and topic header side by side.
set -euo pipefail

(($# >= 3)) || { echo "usage: $0 CHM_MAP TOPIC-DUMP-PROGRAM HELP-SOURCE-DIR..." >&2; exit 2; }
chm_map=$(realpath -- "$1")
dump=$(realpath -- "$2")
shift 2
check=$(dirname -- "$(realpath -- "$0")")/check_chm.sh

command -v chmcmd >/dev/null || { echo "check_chm_faults: chmcmd is missing (package fp-utils)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sed scripts that swap German and English, whichever the project is.
swap_lang='s/<html lang="de">/<html lang="xx">/;s/<html lang="en">/<html lang="de">/;s/<html lang="xx">/<html lang="en">/'
swap_name='s/^Compiled file=Parcella\.chm$/Compiled file=Parcella-xx.chm/;s/^Compiled file=Parcella-en\.chm$/Compiled file=Parcella.chm/;s/Parcella-xx\.chm/Parcella-en.chm/'

# name | how the file is made | file edited | sed script applied to it |
# file removed | what the check must name as the fault
cases=(
  "unchanged|mapped||||"
  "map compiled in by chmcmd (absolute paths)|raw||||/#STRINGS holds absolute paths"
  "no map at all|stripped||||/#STRINGS is empty"
  "topic names the wrong page|mapped|parcella.hhp|s/^IDH_INFO=info.html/IDH_INFO=start.html/||context map differs"
  "topic missing from the map|mapped|parcella.hhp|/^IDH_BATCHDATEI=/d||context map differs"
  "page missing from the file|mapped|parcella.hhp|/^zielordner.html\$/d|zielordner.html|page zielordner.html is not in the file"
  "page of no topic missing from the file|mapped|parcella.hhp|/^pruefsumme.html\$/d|pruefsumme.html|pruefsumme.html is named"
  "link to a page that is not there|mapped|splitten.html|s/href=\"zielordner.html\"/href=\"zielordner.htm\"/||zielordner.htm is named"
  "extra topic in the map|mapped|parcella.hhp|s/^IDH_INFO=info.html/IDH_INFO=info.html\nIDH_EXTRA=start.html/||context map differs"
  "wrong title|mapped|parcella.hhp|s/^Title=.*/Title=Help/||title is not"
  "wrong language|mapped|parcella.hhp|s/^Language=.*/Language=0x40c French (France)/||language is not"
  "a page of the other language|mapped|start.html|$swap_lang||page start.html is not marked"
  "compiled under the other language's name|mapped|parcella.hhp|$swap_name||is not marked as"
)

failures=0
for sources in "$@"; do
  sources=$(realpath -- "$sources")
  for entry in "${cases[@]}"; do
    IFS='|' read -r name mode edited edit removed reason <<<"$entry"
    label="$(basename -- "$sources"): case '$name'"
    dir=$work/case
    rm -rf "$dir"
    mkdir "$dir"
    cp "$sources"/* "$dir"/
    [[ $name == "extra topic in the map" ]] && echo "#define IDH_EXTRA 4711" >>"$dir/parcella_help.h"
    [[ -n $edited ]] && sed -i -e "$edit" "$dir/$edited"
    if [[ -n $edited ]] && cmp -s "$sources/$edited" "$dir/$edited"; then
      echo "$label: the fault was not made, $edited is unchanged" >&2
      failures=$((failures + 1))
      continue
    fi
    [[ -n $removed ]] && rm "$dir/$removed"
    chm=$(sed -n 's/^Compiled file=//p' "$dir/parcella.hhp" | tr -d '\r')
    (
      cd "$dir"
      case $mode in
        raw) chmcmd parcella.hhp ;;
        stripped) "$chm_map" strip parcella.hhp build.hhp && chmcmd build.hhp ;;
        mapped) "$chm_map" strip parcella.hhp build.hhp && chmcmd build.hhp &&
          "$chm_map" add "$chm" parcella.hhp "$chm.mapped" &&
          mv "$chm.mapped" "$chm" ;;
      esac
    ) >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; echo "$label: the help did not build" >&2; failures=$((failures + 1)); continue; }

    if "$check" "$dump" "$dir/$chm" -- "$dir" >"$work/check.log" 2>&1; then
      outcome=pass
    else
      outcome=fail
    fi
    want=fail
    [[ $name == unchanged ]] && want=pass
    if [[ $outcome != "$want" ]]; then
      cat "$work/check.log" >&2
      echo "$label: the check gave $outcome, expected $want" >&2
      failures=$((failures + 1))
    elif [[ -n $reason ]] && ! grep -qF -- "$reason" "$work/check.log"; then
      # Failing for another reason would hide that this fault goes unseen.
      cat "$work/check.log" >&2
      echo "$label: the check failed, but not with \"$reason\"" >&2
      failures=$((failures + 1))
    fi
  done
done
((failures == 0)) || exit 1
echo "check_chm_faults: every fault caught"
