#!/usr/bin/env bash
# Checks compiled help files against the program's topic table:
#   check_chm.sh TOPIC-DUMP-PROGRAM HELP.chm... [-- FORBIDDEN...]
# For each file:
# - every topic id of the table is in the file's context map and names
#   the page that the table names, and the map holds no other ids;
# - every page of the table is in the file;
# - every page the contents or a link of a page names is in the file;
# - /#STRINGS holds only relative names: none starts with "/" and none
#   contains a FORBIDDEN text (the build and source folders); no file in
#   the help contains those folders either;
# - title, language and the language of every page are those its name
#   promises: NAME-en.chm is the English help, which the program opens for
#   a user who does not read German; any other name the German help.
# Every file is checked; the script fails if any of them fails.
set -uo pipefail

usage() { echo "usage: $0 TOPIC-DUMP-PROGRAM HELP.chm... [-- FORBIDDEN...]" >&2; exit 2; }
(($# >= 2)) || usage
dump=$(realpath -- "$1") || usage
shift
helps=()
while (($#)) && [[ $1 != -- ]]; do
  helps+=("$1")
  shift
done
(($#)) && shift
forbidden=("$@")
((${#helps[@]})) || usage

command -v chmls >/dev/null || { echo "check_chm: chmls is missing (package fp-utils)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$dump" >"$work/table.txt" || { echo "check_chm: cannot list the program's topic table" >&2; exit 1; }
[[ -s $work/table.txt ]] || { echo "check_chm: the program's topic table is empty" >&2; exit 1; }
sort -n "$work/table.txt" >"$work/want.txt"

# Checks one file in its own folder; runs in a subshell, so that fail ends
# only the check of this file. It is called in a list, where errexit would
# not hold, so every step that can fail says so itself.
check_one() (
  chm=$(realpath -- "$1")
  name=$(basename -- "$chm")
  fail() { echo "check_chm: $name: $*" >&2; exit 1; }
  [[ -f $chm ]] || fail "$chm does not exist"

  if [[ $name == *-en.chm ]]; then
    title="Parcella Help" lcid=1033 lang=en language="English (0x409)"
  else
    title="Parcella Hilfe" lcid=1031 lang=de language="German (0x407)"
  fi

  dir=$(mktemp -d "$work/chm.XXXXXX")
  cp "$chm" "$dir/help.chm" && cd "$dir" || fail "cannot copy the file"

  chmls extract help.chm /#STRINGS strings.bin >/dev/null 2>&1 || true
  [[ -f strings.bin ]] || fail "the file has no /#STRINGS"
  tr '\0' '\n' <strings.bin | sed '/^$/d' >strings.txt
  [[ -s strings.txt ]] || fail "/#STRINGS is empty"
  if grep -n '^/' strings.txt >&2; then fail "/#STRINGS holds absolute paths"; fi

  mkdir all || fail "cannot make a folder"
  chmls extractall help.chm all >/dev/null 2>&1 || fail "cannot unpack the file"
  for path in "${forbidden[@]}"; do
    [[ -n $path ]] || continue
    if grep -nF -- "$path" strings.txt >&2; then fail "/#STRINGS names $path"; fi
    if grep -rlaF -- "$path" all >&2; then fail "the help names $path"; fi
  done

  # The context map, as NAME_id=page lines (written to help.ali).
  chmls extractalias help.chm help IDH_ >/dev/null 2>&1 || true
  [[ -f help.ali ]] || fail "the file has no context map"
  tr -d '\r' <help.ali | sed -n 's/^IDH_\([0-9]*\)=\(.*\)$/\1 \2/p' | sort -n >map.txt
  if ! diff -u "$work/want.txt" map.txt >diff.txt; then
    cat diff.txt >&2
    fail "the file's context map differs from the program's table (- table, + file)"
  fi

  chmls -p -n list help.chm 2>/dev/null | sed 's/^ *//' >files.txt
  while read -r id page; do
    grep -qxF "/$page" files.txt || fail "topic $id: page $page is not in the file"
  done <"$work/want.txt"

  # Pages named by the contents and by links: local names only, without an
  # anchor; addresses with a scheme (http:, mailto:) lead out of the file.
  shopt -s nullglob
  pages=(all/*.html)
  contents=(all/*.hhc)
  ((${#pages[@]})) || fail "the file holds no pages"
  ((${#contents[@]})) || fail "the file has no contents"
  grep -ohi '<param name="Local" value="[^"]*"' "${contents[@]}" |
    sed 's/.*value="\([^"]*\)"/\1/' >named.txt || true
  [[ -s named.txt ]] || fail "the contents name no page"
  grep -ohi 'href="[^"]*"' "${pages[@]}" | sed 's/^href="\([^"]*\)"/\1/I' |
    grep -v '^[A-Za-z][A-Za-z0-9+.-]*:' >>named.txt || true
  sed 's/#.*//' named.txt | sed '/^$/d' | sort -u >targets.txt
  while read -r target; do
    grep -qixF "/$target" files.txt || fail "$target is named by the contents or a link but is not in the file"
  done <targets.txt

  for page in "${pages[@]}"; do
    grep -qi "<html lang=\"$lang\">" "$page" ||
      fail "page $(basename -- "$page") is not marked as $language"
  done

  # The title is stored zero-terminated.
  chmls printsystem help.chm 2>/dev/null | tr -d '\0' >system.txt || fail "cannot read /#SYSTEM"
  grep -q "Title from \[options\] *:$title\$" system.txt || fail "title is not \"$title\""
  grep -q "LCID from HHP file *: $lcid\$" system.txt || fail "language is not $language"
  echo "check_chm: $name: $(wc -l <"$work/want.txt") topics in place, all $(wc -l <targets.txt) files named by contents and links present"
)

failures=0
for help in "${helps[@]}"; do
  check_one "$help" || failures=$((failures + 1))
done
((failures == 0)) || { echo "check_chm: $failures of ${#helps[@]} help files failed" >&2; exit 1; }
