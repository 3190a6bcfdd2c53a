#!/usr/bin/env bash
# Times the recovery data as a user meets it, with the Linux program
# `parcella` from its start to its exit, against GNU `split` and the PAR2
# tool `par2` making and using the same protection:
#   split    `parcella -b S -t DIR SOURCE` (segments, checksum file and the
#            default recovery data: one segment's worth for 94 segments)
#            against `split -b S` followed by `par2 create` with the same
#            slices (-s, 16 per segment) and recovery slices (-c, one
#            segment's worth) in one volume (-n1)
#   repair   `parcella DIR/SOURCE.001` on a set whose segment 047 is gone:
#            it rebuilds the segment, restores the file, flushes it and
#            deletes the set; against `par2 repair -p` on the set par2 made,
#            then `cat`, `sync` of the file and `rm` of the segments
# and, to show what the recovery data costs: the same split with `-r 0`
# (no recovery data), and the same merge of the intact set (nothing to
# rebuild), with their goals in CPU time: the split with recovery data at
# most 1.50x the one without, the repairing merge at most 1.25x the merge
# of the intact set. Every side's peak resident set is taken too.
#
#   bench/recovery.sh [ROUNDS]     ROUNDS defaults to 5 (at least 5 make sense)
#
# Environment: PARCELLA_BENCH_SCRATCH=DIR (scratch folder, default
# build/bench/scratch, on the build's file system; emptied at the end).
#
# As in bench/run.sh: every timed run is one `sh -c` command line started by
# `parcella_bench time` (wall clock, user+system time, peak resident set of
# the largest process); `sync` runs before the clock starts and the previous
# outputs go right before it; the inputs stay in the page cache; the order
# of the sides alternates from round to round, and one untimed run of the
# side that goes first leads each operation in a round; round 0 warms up,
# is not counted and checks every output.
set -euo pipefail
export LC_ALL=C  # segment names sort the same for the shell and for us
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

rounds=${1:-5}

source_size=$((1024 * 1024 * 1024))  # 1 GiB
segment_size=11534336                # 11 MiB: 94 segments
segment_count=$(( (source_size + segment_size - 1) / segment_size ))
# The program's slices: 16 per segment, a multiple of 64 bytes; one
# segment's worth of recovery slices.
slice_size=$(( ((segment_size + 15) / 16 + 63) / 64 * 64 ))
recovery_slices=$(( (segment_size + slice_size - 1) / slice_size ))
missing=047
needed_kib=$(( 7 * source_size / 1024 ))  # source, two splits, two reference sets, two sets to repair

check_rounds "$rounds" 1
need_tools split cat cmp sha256sum sync par2 cmake awk

echo "== building parcella and parcella_bench (Release) in build/bench"
build_release parcella_bench parcella
export bench=$build/parcella_bench
export parcella=$build/parcella

make_work recovery "$needed_kib"
trap remove_work EXIT

export segment_size slice_size recovery_slices missing
export src=$work/source.bin
export ours_dir=$work/ours          # split outputs
export peer_dir=$work/peer
export ours_ref=$work/ours-ref      # the sets to repair, as each side made them
export peer_ref=$work/peer-ref
export ours_repair=$work/ours-repair  # a copy of a set, repaired and merged in place
export peer_repair=$work/peer-repair
export intact=$work/intact          # a copy of our set, merged with nothing to rebuild
mkdir -p "$ours_dir" "$peer_dir" "$ours_ref" "$peer_ref"
# The program reads its settings from here; the options of each run
# override them, and nothing is written back.
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/Morvane/parcella"
printf '[Einstellungen]\nGroesse=%d\nMByte=0\nZielverzeichnis=\n' $((segment_size / 1024)) \
  > "$XDG_CONFIG_HOME/Morvane/parcella/parcella.ini"

echo "== writing $((source_size / 1024 / 1024)) MiB of random data and the two sets to repair"
head -c "$source_size" /dev/urandom > "$src"
"$parcella" -b "$segment_size" -t "$ours_ref" "$src"
split -b "$segment_size" -a 3 -d --numeric-suffixes=1 "$src" "$peer_ref/source.bin."
(cd "$peer_ref" && par2 c -q -q -s"$slice_size" -c"$recovery_slices" -n1 source.bin.par2 source.bin.0* > /dev/null)
for dir in "$ours_ref" "$peer_ref"; do
  (cd "$dir" && par2 v -q -q source.bin.par2) || { echo "par2 does not accept the set in $dir" >&2; exit 1; }
done
count=$(ls "$ours_ref"/source.bin.0* | wc -l)
if (( count != segment_count )); then
  echo "expected $segment_count segments, got $count" >&2
  exit 1
fi
sync
cat "$src" > /dev/null

declare -A run
run[split ours]='"$parcella" -b "$segment_size" -t "$ours_dir" "$src"'
# (par2 prints an empty line even when told to be silent.)
run[split peer]='split -b "$segment_size" -a 3 -d --numeric-suffixes=1 "$src" "$peer_dir/source.bin." && cd "$peer_dir" && par2 c -q -q -s"$slice_size" -c"$recovery_slices" -n1 source.bin.par2 source.bin.0* > /dev/null'
run[split plain]='"$parcella" -b "$segment_size" -r 0 -t "$ours_dir" "$src"'
run[repair ours]='"$parcella" "$ours_repair/source.bin.001"'
run[repair peer]='cd "$peer_repair" && par2 r -q -q -p source.bin.par2 && cat source.bin.0* > source.bin && sync source.bin && rm source.bin.0*'
run[repair plain]='"$parcella" "$intact/source.bin.001"'

# A side's set to repair is copied afresh, one segment short; the intact
# set whole.
fresh_set() {  # side
  case $1 in
    ours) rm -rf "$ours_repair" && cp -a "$ours_ref" "$ours_repair" && rm "$ours_repair/source.bin.$missing" ;;
    peer) rm -rf "$peer_repair" && cp -a "$peer_ref" "$peer_repair" && rm "$peer_repair/source.bin.$missing" ;;
    plain) rm -rf "$intact" && cp -a "$ours_ref" "$intact" ;;
  esac
}

# Before the clock of timed starts: the sets to repair are copied first,
# so that the sync writes them out; the split's outputs go right before the
# run.
before_timed() {  # operation side
  if [[ $1 == repair ]]; then fresh_set "$2"; fi
  sync
  if [[ $1 == split ]]; then rm -f "$ours_dir"/* "$peer_dir"/*; fi
}

# Both sides must give the segments of the source and recovery data that
# par2 accepts, or the file itself with nothing of the set left.
check_outputs() {  # operation side
  local dir f n=0
  case $1 in
    split)
      dir=$ours_dir
      [[ $2 == peer ]] && dir=$peer_dir
      for f in "$ours_ref"/source.bin.0*; do
        cmp -s "$f" "$dir/${f##*/}" || { echo "$2 $1: ${f##*/} differs" >&2; exit 1; }
        n=$((n + 1))
      done
      if [[ $2 == ours ]]; then
        (cd "$dir" && sha256sum --quiet --strict -c source.bin.sha256) ||
          { echo "$2 $1: the checksum file does not fit the segments" >&2; exit 1; }
        n=$((n + 1))
      fi
      if [[ $2 == plain ]]; then
        n=$((n + 1))  # the checksum file
      else
        (cd "$dir" && par2 v -q -q source.bin.par2) || { echo "$2 $1: par2 does not accept the recovery data" >&2; exit 1; }
        if [[ $2 == peer ]]; then
          [[ -f $dir/source.bin.vol00+$recovery_slices.par2 ]] ||
            { echo "$2 $1: no volume of $recovery_slices recovery slices" >&2; exit 1; }
          n=$((n + 2))
        else
          # The same recovery slices in volumes that each fit where a
          # segment fits.
          for f in "$dir"/source.bin*.par2; do
            (($(stat -c %s "$f") <= segment_size)) || { echo "$2 $1: ${f##*/} is larger than a segment" >&2; exit 1; }
            n=$((n + 1))
          done
        fi
      fi
      [[ $(ls "$dir" | wc -l) == "$n" ]] || { echo "$2 $1: other files than expected" >&2; ls "$dir" >&2; exit 1; } ;;
    repair)
      dir=$ours_repair
      [[ $2 == peer ]] && dir=$peer_repair
      [[ $2 == plain ]] && dir=$intact
      cmp -s "$dir/source.bin" "$src" || { echo "$2 $1: result differs from the source" >&2; exit 1; }
      [[ $(ls "$dir") == source.bin ]] || { echo "$2 $1: the set was not removed" >&2; ls "$dir" >&2; exit 1; } ;;
  esac
}

echo "== one warm-up round and $rounds timed rounds, page cache warm"
for ((round = 0; round <= rounds; round++)); do
  for op in split repair; do
    if (( round % 2 )); then order=(ours peer plain); else order=(peer ours plain); fi
    if (( round > 0 )); then untimed "$op" "${order[0]}"; fi
    for side in "${order[@]}"; do
      timed "$op" "$side"
      if (( round == 0 )); then check_outputs "$op" "$side"; fi
    done
  done
  if (( round == 0 )); then echo "   warm-up done, outputs checked"; else echo "   round $round of $rounds done"; fi
done

fs_type=$(df -PT "$scratch" | awk 'NR == 2 { print $2 }')
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo
echo "Parcella's recovery data against GNU coreutils $(split --version | awk 'NR == 1 { print $NF }')" \
     "and $(par2 -V 2>&1 | head -1)"
echo "$cpu, $(nproc) cores, Linux $(uname -r), scratch on $fs_type," \
     "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "timed commands at ${priority[*]:-normal priority}"
echo "source $((source_size / 1024 / 1024)) MiB of random data, segments of $segment_size bytes ($segment_count)," \
     "$recovery_slices recovery slices of $slice_size bytes; $rounds rounds after one warm-up, medians [min-max]"
echo
awk '
  { key = $1 " " $2; k = ++n[key]; wall[key, k] = $3 / 1e6; cpu[key, k] = $4 / 1e6; rss[key, k] = $5 / 1024 }
  function sorted(t, key, a,   i, j, m, v) {
    m = n[key]
    for (i = 1; i <= m; i++) a[i] = t[key, i]
    for (i = 2; i <= m; i++) { v = a[i]; for (j = i - 1; j >= 1 && a[j] > v; j--) a[j + 1] = a[j]; a[j + 1] = v }
    return m
  }
  function median(t, key,   a, m) { m = sorted(t, key, a); return (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2 }
  function spread(t, key, digits,   a, m) { m = sorted(t, key, a); return sprintf("[%." digits "f-%." digits "f]", a[1], a[m]) }
  function most(t, key,   a, m) { m = sorted(t, key, a); return a[m] }
  END {
    name["split"] = "split"; name["repair"] = "repair"
    goal = 0.35; ram = 64; split_cost = 1.50; repair_cost = 1.25
    printf "%-7s %-9s %20s %20s %20s\n", "", "", "wall clock, s", "CPU (user+sys), s", "peak RSS, MiB"
    for (i = 1; i <= 2; i++) {
      op = i == 1 ? "split" : "repair"
      for (s = 1; s <= 3; s++) {
        side = s == 1 ? "ours" : s == 2 ? "peer" : "plain"
        key = op " " side
        printf "%-7s %-9s %7.3f %-12s %7.3f %-12s %7.1f %-12s\n", (s == 1 ? op : ""), side == "ours" ? "Parcella" : side == "peer" ? "par2" : "without", \
          median(wall, key), spread(wall, key, 2), median(cpu, key), spread(cpu, key, 2), median(rss, key), spread(rss, key, 1)
      }
    }
    print ""
    printf "%-34s %8s %8s %7s\n", "", "wall", "CPU", "goal"
    for (i = 1; i <= 2; i++) {
      op = i == 1 ? "split" : "repair"
      r = median(wall, op " ours") / median(wall, op " peer")
      printf "%-34s %7.2fx %7.2fx %6.2fx  %s\n", op ": Parcella / par2", r, median(cpu, op " ours") / median(cpu, op " peer"), goal, r <= goal ? "PASS" : "MISS"
    }
    # What the recovery data costs, judged on the CPU time: the wall clock
    # of a run this short follows the other work on the machine.
    c = median(cpu, "split ours") / median(cpu, "split plain")
    printf "%-34s %7.2fx %7.2fx %6.2fx  %s (CPU)\n", "split: with / without recovery", median(wall, "split ours") / median(wall, "split plain"), c, split_cost, c <= split_cost ? "PASS" : "MISS"
    c = median(cpu, "repair ours") / median(cpu, "repair plain")
    printf "%-34s %7.2fx %7.2fx %6.2fx  %s (CPU)\n", "merge: repairing / intact set", median(wall, "repair ours") / median(wall, "repair plain"), c, repair_cost, c <= repair_cost ? "PASS" : "MISS"
    for (i = 1; i <= 2; i++) {
      op = i == 1 ? "split" : "repair"; m = most(rss, op " ours")
      printf "%-34s %7.1f MiB (largest of every round), goal %d MiB  %s\n", op ": Parcella peak RSS", m, ram, m <= ram ? "PASS" : "MISS"
    }
    print ""
    print "par2 side:"
    print "  split   split -b S -a 3 -d --numeric-suffixes=1 SRC DIR/source.bin. && par2 c -s<slice> -c<count> -n1 source.bin.par2 SEGS"
    print "  repair  par2 r -p source.bin.par2 && cat SEGS > source.bin && sync source.bin && rm SEGS"
    print "without:"
    print "  split   parcella -r 0 (the checksum file, no recovery data)"
    print "  repair  parcella on the intact set (checked against the checksum file, nothing rebuilt)"
  }' "$times"
