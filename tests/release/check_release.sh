#!/usr/bin/env bash
# Checks what the Windows build leaves for the vendor's download folder:
#   check_release.sh BUILD_FOLDER
# parcella.ver must hold the version exactly as the update check reads it,
# and parcella.zip must unpack straight into the program folder: the five
# files at its top level (the program, the German and English help, the
# German and English read-me), the program and the help files identical to
# those built, each read-me readable in a Windows editor, and no trace of
# the build machine's folders in it.
set -uo pipefail

if (($# != 1)) || [[ ! -d $1 ]]; then
  echo "usage: $0 BUILD_FOLDER" >&2
  exit 2
fi
build=$(cd "$1" && pwd -P)
failures=0
fail() {
  echo "check_release: $*" >&2
  failures=$((failures + 1))
}

# --- parcella.ver -----------------------------------------------------------

ver=$build/parcella.ver
if [[ ! -f $ver ]]; then
  fail "parcella.ver is missing"
elif ! cmp -s "$ver" <(printf '1,1\r\n'); then
  fail "parcella.ver is not \"1,1\" CR LF: $(od -An -c "$ver" | tr -s ' ')"
fi

# --- parcella.zip -----------------------------------------------------------

zip=$build/parcella.zip
if [[ ! -f $zip ]]; then
  fail "parcella.zip is missing"
  echo "check_release: $failures failed" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT

# The names as stored, one a line, and the members unpacked into $scratch/x.
if command -v unzip >/dev/null; then
  # zipinfo mode: one bare name a line, folders with their trailing "/".
  unzip -Z1 "$zip" >"$scratch/names" || fail "unzip cannot read parcella.zip"
  mkdir "$scratch/x" && unzip -q "$zip" -d "$scratch/x" || fail "unzip cannot unpack parcella.zip"
elif command -v python3 >/dev/null; then
  python3 - "$zip" "$scratch" <<'PY' || fail "python3 cannot read parcella.zip"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    with open(sys.argv[2] + "/names", "w") as f:
        for name in z.namelist():
            f.write(name + "\n")
    z.extractall(sys.argv[2] + "/x")
PY
else
  fail "neither unzip nor python3 is there to read parcella.zip"
fi

members=(Liesmich.txt Parcella-en.chm Parcella.chm Parcella.exe ReadMe.txt)
expected=$(printf '%s\n' "${members[@]}" | LC_ALL=C sort)
listed=$(LC_ALL=C sort "$scratch/names" 2>/dev/null)
if [[ $listed != "$expected" ]]; then
  fail "parcella.zip holds [$(printf '%s' "$listed" | paste -sd' ')], not exactly ${members[*]} at its top level"
fi

for built in Parcella.exe Parcella.chm Parcella-en.chm; do
  if [[ -f $scratch/x/$built ]] && ! cmp -s "$scratch/x/$built" "$build/$built"; then
    fail "the $built in parcella.zip differs from $build/$built"
  fi
done

# Windows text files: UTF-8 with byte order mark, CR LF throughout.
for name in Liesmich.txt ReadMe.txt; do
  readme=$scratch/x/$name
  [[ -f $readme ]] || continue
  if [[ $(head -c 3 "$readme" | od -An -tx1 | tr -d ' \n') != efbbbf ]]; then
    fail "$name does not start with the UTF-8 byte order mark"
  fi
  # Every line ends in CR LF: as many LF as CR LF, no lone CR, and the last
  # line ends too.
  lf=$(tr -cd '\n' <"$readme" | wc -c)
  cr=$(tr -cd '\r' <"$readme" | wc -c)
  crlf=$(grep -c $'\r$' "$readme")
  if ((lf == 0 || lf != cr || crlf != lf)) || [[ $(tail -c 2 "$readme" | od -An -tx1 | tr -d ' \n') != 0d0a ]]; then
    fail "$name does not have CR LF line ends throughout"
  fi
  if ! iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1; then
    fail "$name is not valid UTF-8"
  fi
done

# The build folder's path, as given and with links resolved, in UTF-8 and
# in UTF-16 (the program's own strings are wide), neither in the archive as
# stored nor in any member unpacked.
paths=("$build")
given=$(cd "$1" && pwd -L)
[[ $given != "$build" ]] && paths+=("$given")
for file in "$zip" "$scratch"/x/*; do
  [[ -f $file ]] || continue
  for path in "${paths[@]}"; do
    if grep -qaF -- "$path" "$file"; then
      fail "$(basename "$file") names the build folder $path"
    fi
    # Hex bytes each led by a blank, so that a match starts on a byte.
    wide=$(printf '%s' "$path" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 -v | tr -d '\n')
    if od -An -tx1 -v "$file" | tr -d '\n' | grep -qF -- "$wide"; then
      fail "$(basename "$file") names the build folder $path in UTF-16"
    fi
  done
done

if ((failures)); then
  echo "check_release: $failures failed" >&2
  exit 1
fi
echo "check_release: parcella.ver and parcella.zip are fine"
