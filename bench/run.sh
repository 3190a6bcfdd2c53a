#!/usr/bin/env bash
# Times the segment engine against the GNU tools on the same machine in one
# run: split against `split`, merge against `cat`, compare against `cmp`, and
# the verification run against cat into a file plus reading both files.
#
#   bench/run.sh [ROUNDS]          ROUNDS defaults to 9 (at least 7 make sense)
#
# Environment:
#   PARCELLA_BENCH_CACHE=warm|cold  warm (default): the inputs stay in the
#                                  page cache; cold: they are dropped from it
#                                  before every timed run, so both sides read
#                                  them from the disk
#   PARCELLA_BENCH_SCRATCH=DIR     scratch folder (default build/bench/scratch,
#                                  on the build's file system); emptied at the end
#
# Every timed run is one `sh -c` command line started by `parcella_bench
# time`, for both sides alike. Outputs of the previous run are removed and
# `sync` flushes dirty pages before the clock starts, so no run pays for
# another's writeback. The order of the two sides alternates from round to
# round, and the timed commands run at a raised priority where that is
# allowed. The targets are judged on wall-clock medians; the CPU-time
# medians beside them stay meaningful when other work shares the machine.
set -euo pipefail
export LC_ALL=C  # segment names sort the same for the shell and for us

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${1:-9}
cache=${PARCELLA_BENCH_CACHE:-warm}
build=$root/build/bench
scratch=${PARCELLA_BENCH_SCRATCH:-$build/scratch}

source_size=$((1024 * 1024 * 1024))  # 1 GiB
segment_size=11534336                # 11 MiB: 94 segments, within the 99 a set may hold
segment_count=$(( (source_size + segment_size - 1) / segment_size ))
needed_kib=$(( 6 * source_size / 1024 ))  # source, copy, three sets, one output

case $rounds in '' | *[!0-9]*) echo "rounds must be a number" >&2; exit 2 ;; esac
if (( rounds < 1 )); then echo "rounds must be at least 1" >&2; exit 2; fi
case $cache in
  warm | cold) ;;
  *) echo "PARCELLA_BENCH_CACHE must be warm or cold" >&2; exit 2 ;;
esac
for tool in split cat cmp dd cmake awk; do
  command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 2; }
done

echo "== building parcella_bench (Release) in build/bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPARCELLA_BENCH=ON > /dev/null
cmake --build "$build" --target parcella_bench -j "$(nproc)" > /dev/null
export bench=$build/parcella_bench

mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
avail_kib=$(df -Pk "$scratch" | awk 'NR == 2 { print $4 }')
if (( avail_kib < needed_kib )); then
  echo "need $((needed_kib / 1024 / 1024)) GiB free beside $scratch, have $((avail_kib / 1024 / 1024)) GiB" >&2
  exit 2
fi
work=$(mktemp -d "$scratch/run.XXXXXX")
trap 'rm -rf "$work"; rmdir "$scratch" 2> /dev/null || true' EXIT

export segment_size
export src=$work/source.bin
export copy=$work/copy.bin     # the same bytes in a file of its own, for the comparisons
export set_dir=$work/set       # a fixed segment set for merge and verification
export ours_dir=$work/ours     # split outputs
export gnu_dir=$work/gnu
export merged=$work/merged.bin
export restored=$work/restored.bin
times=$work/times
mkdir -p "$set_dir" "$ours_dir" "$gnu_dir"

echo "== writing $((source_size / 1024 / 1024)) MiB of random data"
head -c "$source_size" /dev/urandom > "$src"
cp "$src" "$copy"
split -b "$segment_size" -a 3 -d --numeric-suffixes=1 "$src" "$set_dir/source.bin."
count=$(ls "$set_dir" | wc -l)
if (( count != segment_count )); then
  echo "expected $segment_count segments, got $count" >&2
  exit 1
fi

# Drops the inputs from the page cache (their own pages only, no root
# needed); sync first, as only written-back pages can go.
evict_inputs() {
  local f
  for f in "$src" "$copy" "$set_dir"/*; do dd if="$f" iflag=nocache count=0 status=none; done
}
# Fresh from the writing above, the inputs sit in the cache in the small
# pieces they were written in. A file a user splits was read from the disk,
# and read-ahead caches it in large pieces, which are much cheaper to read
# again; the warm runs start from that state.
sync
evict_inputs
cat "$src" "$copy" "$set_dir"/* > /dev/null

# The command lines under test, one operation each; sh expands the names.
declare -A run
run[split ours]='"$bench" split "$src" "$segment_size" "$ours_dir"'
run[split gnu]='split -b "$segment_size" -a 3 -d --numeric-suffixes=1 "$src" "$gnu_dir/source.bin."'
run[merge ours]='"$bench" merge "$merged" "$set_dir"/source.bin.*'
run[merge gnu]='cat "$set_dir"/source.bin.* > "$merged"'
run[compare ours]='"$bench" compare "$src" "$copy"'
run[compare gnu]='cmp "$src" "$copy"'
run[verify ours]='"$bench" verify "$src" "$set_dir" "$restored"'
run[verify gnu]='cat "$set_dir"/source.bin.* > "$restored" && cat "$restored" "$src" > /dev/null'

# Leaves each operation's inputs in place and its outputs gone.
clean_outputs() {
  case $1 in
    split) rm -f "$ours_dir"/* "$gnu_dir"/* ;;
    merge) rm -f "$merged" ;;
    verify) rm -f "$restored" ;;
  esac
}

# Flushes before the previous outputs go, and those go right before the
# run: the pages they free are reused at once. Freed memory that sits idle
# for a few seconds may be handed back to a virtual machine's host, and the
# side that touches it again would pay for that.
settle() {
  sync
  if [[ $cache == cold ]]; then evict_inputs; fi
}

# Other work on the machine disturbs short runs; where allowed, the timed
# commands run ahead of it, both sides alike.
priority=()
if nice -n -10 true 2> /dev/null; then priority=(nice -n -10); fi

timed() {  # operation side
  local log=$work/last
  rm -f "$log"
  settle
  clean_outputs "$1"
  if ! "${priority[@]}" "$bench" time "$log" sh -c "${run[$1 $2]}"; then
    echo "$2 $1 failed" >&2
    exit 1
  fi
  if (( round > 0 )); then echo "$1 $2 $(cat "$log")" >> "$times"; fi
}

# Both sides must produce the bytes of the reference set and the source;
# checked in the warm-up round.
check_outputs() {  # operation side
  local dir n=0 f
  case $1 in
    split)
      dir=$work/$2
      for f in "$set_dir"/*; do
        cmp -s "$f" "$dir/${f##*/}" || { echo "$2 split: ${f##*/} differs" >&2; exit 1; }
        n=$((n + 1))
      done
      [[ $(ls "$dir" | wc -l) == "$n" ]] || { echo "$2 split: extra files" >&2; exit 1; } ;;
    merge) cmp -s "$merged" "$src" || { echo "$2 merge: result differs from the source" >&2; exit 1; } ;;
  esac
}

# Round 0 warms up and is not counted: the first write into memory the
# system has not used yet costs several times a later one (very visible in
# virtual machines), and that must not fall on whichever side runs first.
echo "== one warm-up round and $rounds timed rounds, page cache $cache"
for ((round = 0; round <= rounds; round++)); do
  for op in split merge compare verify; do
    if (( round % 2 )); then order=(ours gnu); else order=(gnu ours); fi
    for side in "${order[@]}"; do
      timed "$op" "$side"
      if (( round == 0 )); then check_outputs "$op" "$side"; fi
    done
  done
  if (( round == 0 )); then echo "   warm-up done, outputs checked"; else echo "   round $round of $rounds done"; fi
done
# A difference must be noticed, not only equality confirmed.
last=$(tail -c 1 "$src" | od -An -tu1)
printf "\\$(printf %03o $(( (last + 1) % 256 )))" |
  dd of="$copy" bs=1 seek=$((source_size - 1)) conv=notrunc status=none
if "$bench" compare "$src" "$copy"; then echo "compare: missed a changed last byte" >&2; exit 1; fi

fs_type=$(df -PT "$scratch" | awk 'NR == 2 { print $2 }')
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo
echo "Parcella segment engine against GNU coreutils $(split --version | awk 'NR == 1 { print $NF }')" \
     "and diffutils $(cmp --version | awk 'NR == 1 { print $NF }')"
echo "$cpu, $(nproc) cores, Linux $(uname -r), scratch on $fs_type," \
     "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "timed commands at ${priority[*]:-normal priority}"
echo "source $((source_size / 1024 / 1024)) MiB of random data, segments of $segment_size bytes ($segment_count)," \
     "$rounds rounds after one warm-up, medians"
if [[ $cache == warm ]]; then
  echo "page cache: warm (inputs cached as read from the disk; sync before every timed run, untimed)"
else
  echo "page cache: cold (sync and inputs dropped from the cache before every timed run, untimed)"
fi
echo
awk '
  { key = $1 " " $2; k = ++n[key]; wall[key, k] = $3 / 1e6; cpu[key, k] = $4 / 1e6 }
  function median(t, key,   i, j, m, v, a) {
    m = n[key]
    for (i = 1; i <= m; i++) a[i] = t[key, i]
    for (i = 2; i <= m; i++) { v = a[i]; for (j = i - 1; j >= 1 && a[j] > v; j--) a[j + 1] = a[j]; a[j + 1] = v }
    return (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
  }
  function list(t, key,   i, s) { for (i = 1; i <= n[key]; i++) s = s sprintf(" %.3f", t[key, i]); return s }
  END {
    split("split merge compare verify", ops, " ")
    base["split"] = "split -b S -a 3 -d --numeric-suffixes=1 SRC PREFIX"
    base["merge"] = "cat SEGS > OUT"
    base["compare"] = "cmp A B"
    base["verify"] = "cat SEGS > TMP && cat TMP SRC > /dev/null"
    goal["split"] = 0.80; goal["merge"] = 1.00; goal["compare"] = 0.20; goal["verify"] = 1.25
    printf "%-8s %28s  %-6s %28s\n", "", "wall clock, seconds", "", "CPU (user+sys), seconds"
    printf "%-8s %9s %9s %7s %7s  %-6s %9s %9s %7s\n", "", "Parcella", "GNU", "ratio", "target", "", "Parcella", "GNU", "ratio"
    for (i = 1; i <= 4; i++) {
      op = ops[i]; o = median(wall, op " ours"); g = median(wall, op " gnu"); r = o / g
      co = median(cpu, op " ours"); cg = median(cpu, op " gnu")
      printf "%-8s %9.3f %9.3f %6.2fx %6.2fx  %-6s %9.3f %9.3f %6.2fx\n", op, o, g, r, goal[op], (r <= goal[op]) ? "PASS" : "MISS", co, cg, co / cg
    }
    print ""
    print "GNU side:"
    for (i = 1; i <= 4; i++) printf "  %-8s %s\n", ops[i], base[ops[i]]
    print ""
    print "wall clock of every round, seconds:"
    for (i = 1; i <= 4; i++) {
      printf "  %-8s Parcella%s\n", ops[i], list(wall, ops[i] " ours")
      printf "  %-8s GNU     %s\n", "", list(wall, ops[i] " gnu")
    }
  }' "$times"

# The Windows program under Wine against Wine's own copy, when it is built.
echo
if [[ -f ${PARCELLA_WINDOWS_BUILD:-$root/build/windows}/Parcella.exe ]] && command -v wine > /dev/null; then
  echo "== Parcella.exe under Wine (bench/wine.sh)"
  "$root/bench/wine.sh" "$rounds"
else
  echo "Parcella.exe under Wine: skipped (no Windows build or no Wine; scripts/build.sh windows, then bench/wine.sh)"
fi
