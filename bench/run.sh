#!/usr/bin/env bash
# Times the segment engine against the GNU tools on the same machine in one
# run: split against `split`, merge (which flushes the file before it gets
# its name) against `cat` and `sync`, compare against `cmp`, and
# the verification run against cat into a file plus reading both files. Then
# the checksum file: a split that writes it against `split` followed by
# `sha256sum` of the segments, and the unattended merge that checks the set
# against it (then flushes the file and deletes the set) against
# `sha256sum -c`, `cat`, `sync` of the file and `rm`; for both also against
# the same engine with hashing switched off, so that the cost stays visible.
# Last, the Linux program `parcella` from its start to its exit: its split
# (with the checksum file it always writes) against `split`, and its
# unattended merge of a set without a checksum file (restore, flush, delete
# the set) against `cat`, `sync` of the file and `rm`.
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
#   PARCELLA_BENCH_OPS="OP..."     only these operations (default: all of
#                                  split merge compare verify split+sha256
#                                  merge+sha256 program-split program-merge)
#   PARCELLA_BENCH_PAUSE=SECONDS   pause between removing the previous
#                                  outputs and starting the clock, for every
#                                  operation (default: 3 for verify, 0 for
#                                  the others; see settle below)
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
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

rounds=${1:-9}
cache=${PARCELLA_BENCH_CACHE:-warm}
all_ops="split merge compare verify split+sha256 merge+sha256 program-split program-merge"
ops=${PARCELLA_BENCH_OPS:-$all_ops}
pause=${PARCELLA_BENCH_PAUSE:-}

source_size=$((1024 * 1024 * 1024))  # 1 GiB
segment_size=11534336                # 11 MiB: 94 segments, within the 99 a set may hold
segment_count=$(( (source_size + segment_size - 1) / segment_size ))
needed_kib=$(( 8 * source_size / 1024 ))  # source, copy, three sets, one output, a set to restore and its file

check_rounds "$rounds" 1
for op in $ops; do
  case " $all_ops " in *" $op "*) ;; *) echo "unknown operation $op (known: $all_ops)" >&2; exit 2 ;; esac
done
case $pause in *[!0-9.]*) echo "PARCELLA_BENCH_PAUSE must be a number of seconds" >&2; exit 2 ;; esac
case $cache in
  warm | cold) ;;
  *) echo "PARCELLA_BENCH_CACHE must be warm or cold" >&2; exit 2 ;;
esac
need_tools split cat cmp dd cmake awk sha256sum sync

echo "== building parcella_bench (Release) in build/bench"
build_release parcella_bench parcella
export bench=$build/parcella_bench
export parcella=$build/parcella

make_work run "$needed_kib"
trap remove_work EXIT

export segment_size
export src=$work/source.bin
export copy=$work/copy.bin     # the same bytes in a file of its own, for the comparisons
export set_dir=$work/set       # a fixed segment set for merge and verification
export ours_dir=$work/ours     # split outputs
export gnu_dir=$work/gnu
export merged=$work/merged.bin
export restored=$work/restored.bin
export restore_dir=$work/restore  # a copy of the set with its checksum file, restored in place
export plain_restore_dir=$work/plain-restore  # a copy of the set without it, for the program
mkdir -p "$set_dir" "$ours_dir" "$gnu_dir"
# The program's settings: segments of 11 MiB, written into ours_dir for the
# split; beside the set for the merge. No recovery data: its cost against
# par2 is timed by bench/recovery.sh.
export split_config=$work/config-split merge_config=$work/config-merge
mkdir -p "$split_config/Morvane/parcella" "$merge_config/Morvane/parcella"
printf '[Einstellungen]\nGroesse=%d\nMByte=0\nZielverzeichnis=%s/\nWiederherstellung=0\n' $((segment_size / 1024)) "$ours_dir" \
  > "$split_config/Morvane/parcella/parcella.ini"
printf '[Einstellungen]\nGroesse=%d\nMByte=0\nZielverzeichnis=\n' $((segment_size / 1024)) \
  > "$merge_config/Morvane/parcella/parcella.ini"

echo "== writing $((source_size / 1024 / 1024)) MiB of random data"
head -c "$source_size" /dev/urandom > "$src"
cp "$src" "$copy"
split -b "$segment_size" -a 3 -d --numeric-suffixes=1 "$src" "$set_dir/source.bin."
count=$(ls "$set_dir" | wc -l)
(cd "$set_dir" && sha256sum source.bin.0* > source.bin.sha256)
if (( count != segment_count )); then
  echo "expected $segment_count segments, got $count" >&2
  exit 1
fi

# Drops the inputs from the page cache (their own pages only, no root
# needed); sync first, as only written-back pages can go.
evict_inputs() {
  local f
  for f in "$src" "$copy" "$set_dir"/* "$restore_dir"/*; do
    if [[ -f $f ]]; then dd if="$f" iflag=nocache count=0 status=none; fi
  done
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
run[split ours]='"$bench" split-unhashed "$src" "$segment_size" "$ours_dir"'
run[split gnu]='split -b "$segment_size" -a 3 -d --numeric-suffixes=1 "$src" "$gnu_dir/source.bin."'
run[merge ours]='"$bench" merge "$merged" "$set_dir"/source.bin.0*'
run[merge gnu]='cat "$set_dir"/source.bin.0* > "$merged" && sync "$merged"'
run[compare ours]='"$bench" compare "$src" "$copy"'
run[compare gnu]='cmp "$src" "$copy"'
run[verify ours]='"$bench" verify "$src" "$set_dir" "$restored"'
run[verify gnu]='cat "$set_dir"/source.bin.0* > "$restored" && cat "$restored" "$src" > /dev/null'
run[split+sha256 ours]='"$bench" split "$src" "$segment_size" "$ours_dir"'
run[split+sha256 gnu]='split -b "$segment_size" -a 3 -d --numeric-suffixes=1 "$src" "$gnu_dir/source.bin." && cd "$gnu_dir" && sha256sum source.bin.0* > source.bin.sha256'
run[split+sha256 plain]='"$bench" split-unhashed "$src" "$segment_size" "$ours_dir"'
run[merge+sha256 ours]='"$bench" restore "$restore_dir/source.bin.001"'
run[merge+sha256 gnu]='cd "$restore_dir" && sha256sum --quiet --strict -c source.bin.sha256 && cat source.bin.0* > source.bin && sync source.bin && rm source.bin.0* source.bin.sha256'
run[merge+sha256 plain]='"$bench" restore-unhashed "$restore_dir/source.bin.001"'
run[program-split ours]='XDG_CONFIG_HOME="$split_config" "$parcella" "$src"'
run[program-split gnu]=${run[split gnu]}
run[program-merge ours]='XDG_CONFIG_HOME="$merge_config" "$parcella" "$plain_restore_dir/source.bin.001"'
run[program-merge gnu]='cd "$plain_restore_dir" && cat source.bin.0* > source.bin && sync source.bin && rm source.bin.0*'

# Leaves each operation's inputs in place and its outputs gone.
clean_outputs() {
  case $1 in
    split | split+sha256 | program-split) rm -f "$ours_dir"/* "$gnu_dir"/* ;;
    merge) rm -f "$merged" ;;
    verify) rm -f "$restored" ;;
    merge+sha256) rm -rf "$restore_dir" && cp -a "$set_dir" "$restore_dir" ;;
    program-merge)
      rm -rf "$plain_restore_dir" && cp -a "$set_dir" "$plain_restore_dir" &&
        rm "$plain_restore_dir/source.bin.sha256" ;;
  esac
}

# Flushes before the previous outputs go, and those go right before the
# run: the pages they free are reused at once. Freed memory that sits idle
# may be handed back to a virtual machine's host, and the side that touches
# it again pays for that; on such a machine what a run pays for the memory
# it writes into depends on whether the freed pages went back yet, which is
# a race with the side's start-up. PARCELLA_BENCH_PAUSE waits after the
# removal, so that both sides meet freed memory that has settled.
# The verification waits 3 s unless told otherwise: it writes 1 GiB into
# fresh memory and reads it back, and waits for no disk, so on such a
# machine the race alone decided its row (1.3-1.6 s more for whichever side
# met handed-back memory, in about half the runs). After the pause both
# sides meet memory that went back, every time.
verify_pause=3
default_pause() {  # operation
  if [[ $1 == verify ]]; then echo "$verify_pause"; else echo 0; fi
}

settle() {
  sync
  if [[ $cache == cold ]]; then evict_inputs; fi
}

# Before the clock of timed starts: a set to restore is copied afresh
# first, so that the sync writes it out; outputs to remove go right before
# the run.
before_timed() {  # operation side
  [[ $1 == merge+sha256 || $1 == program-merge ]] && clean_outputs "$1"
  settle
  [[ $1 == merge+sha256 || $1 == program-merge ]] || clean_outputs "$1"
  sleep "${pause:-$(default_pause "$1")}"
}

# Both sides must produce the bytes of the reference set and the source;
# checked in the warm-up round.
check_outputs() {  # operation side
  local dir n=0 f
  case $1 in
    split | split+sha256 | program-split)
      dir=$work/$2
      [[ $2 == plain ]] && dir=$ours_dir
      for f in "$set_dir"/source.bin.0*; do
        cmp -s "$f" "$dir/${f##*/}" || { echo "$2 $1: ${f##*/} differs" >&2; exit 1; }
        n=$((n + 1))
      done
      # The checksum file, byte for byte as sha256sum writes it.
      if [[ ($1 == split+sha256 && $2 != plain) || ($1 == program-split && $2 == ours) ]]; then
        cmp -s "$set_dir/source.bin.sha256" "$dir/source.bin.sha256" ||
          { echo "$2 $1: the checksum file differs from sha256sum's" >&2; exit 1; }
        n=$((n + 1))
      fi
      [[ $(ls "$dir" | wc -l) == "$n" ]] || { echo "$2 $1: extra files" >&2; exit 1; } ;;
    merge) cmp -s "$merged" "$src" || { echo "$2 merge: result differs from the source" >&2; exit 1; } ;;
    merge+sha256)
      cmp -s "$restore_dir/source.bin" "$src" || { echo "$2 $1: result differs from the source" >&2; exit 1; }
      [[ $(ls "$restore_dir") == source.bin ]] || { echo "$2 $1: the set was not removed" >&2; exit 1; } ;;
    program-merge)
      cmp -s "$plain_restore_dir/source.bin" "$src" || { echo "$2 $1: result differs from the source" >&2; exit 1; }
      [[ $(ls "$plain_restore_dir") == source.bin ]] || { echo "$2 $1: the set was not removed" >&2; exit 1; } ;;
  esac
}

# Round 0 warms up and is not counted: the first write into memory the
# system has not used yet costs several times a later one (very visible in
# virtual machines), and that must not fall on whichever side runs first.
echo "== one warm-up round and $rounds timed rounds, page cache $cache"
for ((round = 0; round <= rounds; round++)); do
  for op in $ops; do
    if (( round % 2 )); then order=(ours gnu); else order=(gnu ours); fi
    [[ -n ${run[$op plain]:-} ]] && order+=(plain)
    # The first run of an operation after another one was slow for the
    # merges, whichever side it was (about 1.5 s more for 1 GiB), and with
    # an odd number of rounds one side goes first more often. An untimed
    # run takes that cost.
    if (( round > 0 )); then untimed "$op" "${order[0]}"; fi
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
# And the checked merge must refuse a set whose segment changed in one byte,
# leaving the set as it was.
rm -rf "$restore_dir" && cp -a "$set_dir" "$restore_dir"
printf 'x' | dd of="$restore_dir/source.bin.047" bs=1 seek=4096 conv=notrunc status=none
if "$bench" restore "$restore_dir/source.bin.001" 2> /dev/null || [[ -e $restore_dir/source.bin ]] ||
  (( $(ls "$restore_dir" | wc -l) != count + 1 )); then
  echo "merge+sha256: a changed segment was not refused" >&2
  exit 1
fi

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
if [[ -n $pause ]]; then
  echo "pause of $pause s after removing the previous outputs, every operation"
else
  echo "pause of $verify_pause s after removing the previous outputs before each verification"
fi
echo
awk -v ops_run="$ops" '
  { key = $1 " " $2; k = ++n[key]; wall[key, k] = $3 / 1e6; cpu[key, k] = $4 / 1e6 }
  function median(t, key,   i, j, m, v, a) {
    m = n[key]
    for (i = 1; i <= m; i++) a[i] = t[key, i]
    for (i = 2; i <= m; i++) { v = a[i]; for (j = i - 1; j >= 1 && a[j] > v; j--) a[j + 1] = a[j]; a[j + 1] = v }
    return (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
  }
  function list(t, key,   i, s) { for (i = 1; i <= n[key]; i++) s = s sprintf(" %.3f", t[key, i]); return s }
  END {
    nops = split(ops_run, ops, " ")
    base["split"] = "split -b S -a 3 -d --numeric-suffixes=1 SRC PREFIX"
    base["merge"] = "cat SEGS > OUT && sync OUT"
    base["compare"] = "cmp A B"
    base["verify"] = "cat SEGS > TMP && cat TMP SRC > /dev/null"
    base["split+sha256"] = "split ... && sha256sum SEGS > NAME.sha256"
    base["merge+sha256"] = "sha256sum -c NAME.sha256 && cat SEGS > NAME && sync NAME && rm SEGS NAME.sha256"
    base["program-split"] = base["split"]
    base["program-merge"] = "cat SEGS > NAME && sync NAME && rm SEGS"
    plain["split+sha256"] = "the split without the checksum file"
    plain["merge+sha256"] = "the same merge (flush, removal) without reading the checksum file"
    goal["split"] = 0.80; goal["merge"] = 1.00; goal["compare"] = 0.20; goal["verify"] = 1.25
    goal["split+sha256"] = 0.35; goal["merge+sha256"] = 0.35
    goal["program-split"] = 0.80; goal["program-merge"] = 1.00
    printf "%-13s %28s  %-6s %28s\n", "", "wall clock, seconds", "", "CPU (user+sys), seconds"
    printf "%-13s %9s %9s %7s %7s  %-6s %9s %9s %7s\n", "", "Parcella", "GNU", "ratio", "target", "", "Parcella", "GNU", "ratio"
    for (i = 1; i <= nops; i++) {
      op = ops[i]; o = median(wall, op " ours"); g = median(wall, op " gnu"); r = o / g
      co = median(cpu, op " ours"); cg = median(cpu, op " gnu")
      printf "%-13s %9.3f %9.3f %6.2fx %6.2fx  %-6s %9.3f %9.3f %6.2fx\n", op, o, g, r, goal[op], (r <= goal[op]) ? "PASS" : "MISS", co, cg, co / cg
    }
    print ""
    print "what the checksum file costs: the same engine with hashing switched off"
    printf "%-13s %9s %9s %7s  %9s %9s %7s\n", "", "hashing", "without", "ratio", "CPU", "without", "ratio"
    for (i = 1; i <= nops; i++) {
      op = ops[i]; if (!(op in plain)) continue
      o = median(wall, op " ours"); p = median(wall, op " plain")
      co = median(cpu, op " ours"); cp = median(cpu, op " plain")
      printf "%-13s %9.3f %9.3f %6.2fx  %9.3f %9.3f %6.2fx\n", op, o, p, o / p, co, cp, co / cp
    }
    print ""
    print "GNU side:"
    for (i = 1; i <= nops; i++) printf "  %-13s %s\n", ops[i], base[ops[i]]
    print "without hashing:"
    for (i = 1; i <= nops; i++) if (ops[i] in plain) printf "  %-13s %s\n", ops[i], plain[ops[i]]
    print ""
    print "wall clock of every round, seconds:"
    for (i = 1; i <= nops; i++) {
      printf "  %-13s Parcella%s\n", ops[i], list(wall, ops[i] " ours")
      printf "  %-13s GNU     %s\n", "", list(wall, ops[i] " gnu")
      if (n[ops[i] " plain"]) printf "  %-13s without%s\n", "", list(wall, ops[i] " plain")
    }
  }' "$times"

# The Windows program under Wine against Wine's own copy, when it is built.
echo
if [[ $ops != "$all_ops" ]]; then
  echo "Parcella.exe under Wine: skipped (PARCELLA_BENCH_OPS chose some operations)"
elif [[ -f ${PARCELLA_WINDOWS_BUILD:-$root/build/windows}/Parcella.exe ]] && command -v wine > /dev/null; then
  echo "== Parcella.exe under Wine (bench/wine.sh)"
  "$root/bench/wine.sh" "$rounds"
else
  echo "Parcella.exe under Wine: skipped (no Windows build or no Wine; scripts/build.sh windows, then bench/wine.sh)"
fi
