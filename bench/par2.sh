#!/usr/bin/env bash
# Times the PAR2 recovery data against par2cmdline on 1 GiB of random data
# split into segments of 11 MiB (94), with one segment's worth of recovery
# data (16 slices of 704 KiB):
#   create   parcella_par2_bench create (the segments read back on THREADS
#            threads, a few side by side, as the split's workers read them)
#            against par2 c -s720896 -c16 -n1 over the segments
#   repair   one segment deleted, checked and rebuilt, against par2 r
# then, ours alone: creation time for other numbers of slices per segment
# (the slice-size trade-off), and creation in stripes (the recovery data
# larger than its memory) against a single pass, on segments of 512 MiB.
#
#   bench/par2.sh [ROUNDS]     ROUNDS defaults to 3
#
# Environment: PARCELLA_BENCH_SCRATCH=DIR (default build/bench/scratch),
# THREADS (default 2, this machine's processors).
#
# Each side runs under /usr/bin/time; the medians of wall-clock and CPU time
# and the largest resident set are printed. The sides alternate which goes
# first. Every result is checked byte for byte (par2 v accepts ours, both
# repairs restore the deleted segment).
set -euo pipefail
export LC_ALL=C
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

rounds=${1:-3}
threads=${THREADS:-2}
segment=11534336
slice=720896
check_rounds "$rounds"
need_tools par2 cmake split cmp /usr/bin/time

echo "== building parcella_par2_bench (Release) in build/bench"
build_release parcella_par2_bench
bench=$build/parcella_par2_bench

make_work par2
trap remove_work EXIT
echo "== writing 1 GiB of random data"
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$work/src.bin"
mkdir "$work/set"
split -b $segment -a 3 -d --numeric-suffixes=1 "$work/src.bin" "$work/set/src.bin."
ln "$work/src.bin" "$work/set/src.bin"

clean() { rm -f "$work/set"/*.par2 "$work/set"/*.par2.1 "$work/set"/src.bin.0*.1; }
delete_one() { rm -f "$work/set/src.bin.047"; }
check_restored() { cmp "$work/set/src.bin.047" <(tail -c +$((46 * segment + 1)) "$work/src.bin" | head -c $segment); }

echo "== $rounds rounds, page cache warm, $threads threads for ours"
cat "$work/set"/src.bin* > /dev/null
for ((round = 1; round <= rounds; round++)); do
  if ((round % 2)); then order=(ours theirs); else order=(theirs ours); fi
  for side in "${order[@]}"; do
    clean
    if [[ $side == ours ]]; then
      timed_in_set "create-ours" "$bench" create src.bin $segment . 1 16 "$threads"
      (cd "$work/set" && par2 v -q src.bin.par2 > /dev/null) || { echo "par2 v refused our files" >&2; exit 1; }
      delete_one
      timed_in_set "repair-ours" env PARCELLA_PAR2_THREADS="$threads" "$bench" repair . src.bin
    else
      timed_in_set "create-par2" par2 c -q -q -s$slice -c16 -n1 src.bin.par2 $(cd "$work/set" && ls src.bin.0*)
      delete_one
      timed_in_set "repair-par2" par2 r -q -q src.bin.par2
    fi
    check_restored || { echo "$side did not restore the segment" >&2; exit 1; }
  done
  echo "   round $round of $rounds done"
done

echo "== slices per segment (ours, $threads threads, one segment's worth)"
for slices in 4 8 16 32 64; do
  clean
  timed_in_set "slices-$slices" "$bench" create src.bin $segment . 1 $slices "$threads"
done

echo "== stripes: segments of 512 MiB, one segment's worth of recovery data (512 MiB)"
for memory in 640000000 50331648; do
  clean
  rm -f "$work/set"/src.bin.0*
  split -b 536870912 -a 3 -d --numeric-suffixes=1 "$work/src.bin" "$work/set/src.bin."
  timed_in_set "stripes-$memory" env PARCELLA_PAR2_MEMORY=$memory "$bench" create src.bin 536870912 . 1 16 "$threads"
  (cd "$work/set" && par2 v -q src.bin.par2 > /dev/null) || { echo "par2 v refused the striped files" >&2; exit 1; }
done

echo
echo "$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores, $(par2 -V | head -1)," \
     "load average $(cut -d' ' -f1-3 /proc/loadavg)"
awk '
  { k = $1; c = ++n[k]; wall[k, c] = $2; cpu[k, c] = $3; if ($4 > rss[k]) rss[k] = $4; order[k] = order[k] ? order[k] : ++keys; name[order[k]] = k }
  function median(t, k,   i, j, m, v, a) {
    m = n[k]; for (i = 1; i <= m; i++) a[i] = t[k, i]
    for (i = 2; i <= m; i++) { v = a[i]; for (j = i - 1; j >= 1 && a[j] > v; j--) a[j + 1] = a[j]; a[j + 1] = v }
    return (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
  }
  END {
    printf "%-22s %9s %9s %10s\n", "", "wall s", "CPU s", "max RSS"
    for (i = 1; i <= keys; i++) { k = name[i]; printf "%-22s %9.2f %9.2f %7d MiB\n", k, median(wall, k), median(cpu, k), rss[k] / 1024 }
    for (i = 1; i <= 2; i++) {
      op = i == 1 ? "create" : "repair"
      o = median(wall, op "-ours"); t = median(wall, op "-par2")
      printf "%s: ours / par2cmdline = %.2fx wall, %.2fx CPU (goal 0.35x)\n", op, o / t, median(cpu, op "-ours") / median(cpu, op "-par2")
    }
  }' "$times"
