#!/usr/bin/env bash
# The engine's libraries build on each other in one order only:
#
#   io <- hash <- work <- set <- par2 <- companion <- copy <- (top)
#
# where the top is engine/operations.* and engine/repair.*. A file may
# include headers of its own folder and of the folders before it, never of
# one after it, and nothing in the engine includes the layers above it
# (app, ui, shell, about). Every other engine file sits in one of the
# folders. Prints each breach and exits 1 when there is one.
#
#   tests/structure/layers.sh [SOURCE_ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

order=(io hash work set par2 companion copy top)
declare -A rank=()
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

breaches=0
breach() {
  echo "layers: $*" >&2
  breaches=$((breaches + 1))
}

while IFS= read -r file; do
  rel=${file#engine/}
  if [[ $rel == */* ]]; then
    folder=${rel%%/*}
  else
    case $rel in
      operations.h | operations.cpp | repair.h | repair.cpp | CMakeLists.txt) folder=top ;;
      *) breach "$file sits directly in engine/; it belongs in one of its folders"; continue ;;
    esac
  fi
  [[ -n ${rank[$folder]:-} ]] || { breach "$file is in engine/$folder/, which has no place in the order"; continue; }
  while IFS= read -r included; do
    case $included in
      engine/*/*)
        other=${included#engine/}
        other=${other%%/*}
        ;;
      engine/*) other=top ;;
      app/* | ui/* | shell/* | about/*)
        breach "$file includes $included: the engine stands below the program's other layers"
        continue
        ;;
      *) continue ;;
    esac
    if [[ -z ${rank[$other]:-} ]]; then
      breach "$file includes $included, from no folder of the order"
    elif ((rank[$other] > rank[$folder])); then
      breach "$file ($folder) includes $included ($other), which comes after it"
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find engine -type f \( -name '*.h' -o -name '*.cpp' -o -name CMakeLists.txt \) | sort)

if ((breaches)); then
  echo "layers: $breaches breach(es)" >&2
  exit 1
fi
echo "layers: the engine's folders include only downwards"
