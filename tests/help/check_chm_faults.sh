#!/usr/bin/env bash
# Shows that check_chm.sh catches the faults a help build can have: each
# case compiles the help project with one fault and expects the check to
# fail; the unchanged project must pass.
#   check_chm_faults.sh HELP-SOURCE-DIR CHM_MAP TOPIC-DUMP-PROGRAM
set -euo pipefail

sources=$(realpath -- "$1")
chm_map=$(realpath -- "$2")
dump=$(realpath -- "$3")
check=$(dirname -- "$(realpath -- "$0")")/check_chm.sh

command -v chmcmd >/dev/null || { echo "check_chm_faults: chmcmd is missing (package fp-utils)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | how the file is made | sed script applied to parcella.hhp | page removed
cases=(
  "unchanged|mapped|"
  "map compiled in by chmcmd (absolute paths)|raw|"
  "no map at all|stripped|"
  "topic names the wrong page|mapped|s/^IDH_INFO=info.html/IDH_INFO=start.html/"
  "topic missing from the map|mapped|/^IDH_BATCHDATEI=/d"
  "page missing from the file|mapped|/^zielordner.html\$/d|zielordner.html"
  "extra topic in the map|mapped|s/^IDH_INFO=info.html/IDH_INFO=info.html\nIDH_EXTRA=start.html/"
  "wrong title|mapped|s/^Title=.*/Title=Help/"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name mode edit removed <<<"$entry"
  dir=$work/case
  rm -rf "$dir"
  mkdir "$dir"
  cp "$sources"/* "$dir"/
  [[ $name == "extra topic in the map" ]] && echo "#define IDH_EXTRA 4711" >>"$dir/parcella_help.h"
  [[ -n $edit ]] && sed -i -e "$edit" "$dir/parcella.hhp"
  [[ -n $removed ]] && rm "$dir/$removed"
  (
    cd "$dir"
    case $mode in
      raw) chmcmd parcella.hhp ;;
      stripped) "$chm_map" strip parcella.hhp build.hhp && chmcmd build.hhp ;;
      mapped) "$chm_map" strip parcella.hhp build.hhp && chmcmd build.hhp &&
        "$chm_map" add Parcella.chm parcella.hhp Parcella.chm.mapped &&
        mv Parcella.chm.mapped Parcella.chm ;;
    esac
  ) >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; echo "case '$name': the help did not build" >&2; failures=$((failures + 1)); continue; }

  if "$check" "$dir/Parcella.chm" "$dump" "$dir" >"$work/check.log" 2>&1; then
    outcome=pass
  else
    outcome=fail
  fi
  want=fail
  [[ $name == unchanged ]] && want=pass
  if [[ $outcome != "$want" ]]; then
    cat "$work/check.log" >&2
    echo "case '$name': the check gave $outcome, expected $want" >&2
    failures=$((failures + 1))
  fi
done
((failures == 0)) || exit 1
echo "check_chm_faults: every fault caught"
