#!/usr/bin/env bash
# Checks the compiled help file against the program's topic table:
#   check_chm.sh HELP.chm TOPIC-DUMP-PROGRAM FORBIDDEN...
# - every topic id of the table is in the file's context map and names
#   the page that the table names, and the map holds no other ids;
# - every page of the table is in the file;
# - /#STRINGS holds only relative names: none starts with "/" and none
#   contains a FORBIDDEN text (the build and source folders); no file in
#   the help contains those folders either;
# - title and language are those of the German help.
set -euo pipefail

chm=$(realpath -- "$1")
dump=$(realpath -- "$2")
shift 2

fail() { echo "check_chm: $*" >&2; exit 1; }

command -v chmls >/dev/null || fail "chmls is missing (package fp-utils)"
[[ -f $chm ]] || fail "$chm does not exist"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$chm" "$work/help.chm"
cd "$work"

"$dump" >table.txt || fail "cannot list the program's topic table"
[[ -s table.txt ]] || fail "the program's topic table is empty"

chmls extract help.chm /#STRINGS strings.bin >/dev/null 2>&1 || true
[[ -f strings.bin ]] || fail "the file has no /#STRINGS"
tr '\0' '\n' <strings.bin | sed '/^$/d' >strings.txt
[[ -s strings.txt ]] || fail "/#STRINGS is empty"
if grep -n '^/' strings.txt >&2; then fail "/#STRINGS holds absolute paths"; fi

mkdir all
chmls extractall help.chm all >/dev/null 2>&1 || fail "cannot unpack the file"
for forbidden in "$@"; do
  [[ -n $forbidden ]] || continue
  if grep -nF -- "$forbidden" strings.txt >&2; then fail "/#STRINGS names $forbidden"; fi
  if grep -rlaF -- "$forbidden" all >&2; then fail "the help names $forbidden"; fi
done

# The context map, as NAME_id=page lines (written to help.ali).
chmls extractalias help.chm help IDH_ >/dev/null 2>&1 || true
[[ -f help.ali ]] || fail "the file has no context map"
tr -d '\r' <help.ali | sed -n 's/^IDH_\([0-9]*\)=\(.*\)$/\1 \2/p' | sort -n >map.txt
sort -n table.txt >want.txt
if ! diff -u want.txt map.txt >diff.txt; then
  cat diff.txt >&2
  fail "the file's context map differs from the program's table (- table, + file)"
fi

chmls -p -n list help.chm 2>/dev/null | sed 's/^ *//' >files.txt
while read -r id page; do
  grep -qxF "/$page" files.txt || fail "topic $id: page $page is not in the file"
done <table.txt

chmls printsystem help.chm >system.txt 2>/dev/null || fail "cannot read /#SYSTEM"
grep -q 'Title from \[options\] *:Parcella Hilfe' system.txt || fail "title is not \"Parcella Hilfe\""
grep -q 'LCID from HHP file *: 1031' system.txt || fail "language is not German (0x407)"
echo "check_chm: $(wc -l <table.txt) topics in place"
