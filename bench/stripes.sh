#!/usr/bin/env bash
# Times the split of sets with large segments, whose recovery data does not
# fit in memory and is computed in a second, striped pass over the segments,
# against the same split without recovery data; and the repairing merge of
# such a set with its first segment deleted. Each run is the Linux program
# `parcella` from its start to its exit, under /usr/bin/time (wall clock,
# CPU, largest resident set):
#
#   2x1GiB   2 GiB of random data in two segments of 1 GiB, one segment's
#            worth of recovery data (16 slices of 64 MiB: 1 GiB)
#   2047MB   a sparse file of 2147483647 + 5 MiB + 3 bytes, 4 KiB of random
#            bytes every 37 MiB, in a segment of 2147483647 bytes and one of
#            5 MiB; one segment's worth (16 slices of 128 MiB: 2 GiB)
#
# For each case and round: `parcella -b SIZE -r 1 SOURCE` and
# `parcella -b SIZE -r 0 SOURCE`, alternating which goes first; then, once,
# `par2 v` must accept the set, and `parcella SOURCE.001` with SOURCE.001
# deleted must rebuild it and restore the source byte for byte. With the
# Windows build at hand (PARCELLA_WINDOWS_BUILD or build/windows), the
# 2047MB case also runs once under Wine, unattended, for the exe's resident
# set.
#
#   bench/stripes.sh [ROUNDS]      ROUNDS defaults to 3
#
# Environment: PARCELLA_BENCH_SCRATCH=DIR (default build/bench/scratch);
# about 7 GiB must be free there.
set -euo pipefail
export LC_ALL=C
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

rounds=${1:-3}
check_rounds "$rounds"
need_tools cmake cmp par2 python3 /usr/bin/time

echo "== building parcella (Release) in build/bench"
build_release parcella
parcella=$build/parcella

make_work stripes
wine_ready=""
cleanup() {
  if [[ -n $wine_ready ]]; then
    wine_prefix_stop
    stop_xvfb
  fi
  remove_work
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config
clean() { rm -f "$work/set"/src.bin.0* "$work/set"/src.bin*.par2 "$work/set"/src.bin.sha256; }

# make_source CASE: src.bin in $work/set and its copy original.bin.
make_source() {
  rm -rf "$work/set" && mkdir -p "$work/set"
  case $1 in
    2x1GiB)
      head -c $((2 * 1024 * 1024 * 1024)) /dev/urandom >"$work/set/src.bin"
      segment=1073741824 ;;
    2047MB)
      truncate -s $((2147483647 + 5 * 1048576 + 3)) "$work/set/src.bin"
      python3 - "$work/set/src.bin" <<'EOF'
import os, sys
with open(sys.argv[1], "r+b") as f:
    size = os.path.getsize(sys.argv[1])
    at = 0
    while at < size - 4096:
        f.seek(at)
        f.write(os.urandom(4096))
        at += 37 * 1048576 + 4093
EOF
      segment=2147483647 ;;
  esac
  cp --sparse=always "$work/set/src.bin" "$work/original.bin"
}

for case in 2x1GiB 2047MB; do
  echo "== $case: writing the source"
  make_source "$case"
  cat "$work/set/src.bin" >/dev/null
  for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then order=(1 0); else order=(0 1); fi
    for recovery in "${order[@]}"; do
      clean
      timed_in_set "$case-split-r$recovery" "$parcella" -b "$segment" -r "$recovery" src.bin
    done
    echo "   round $round of $rounds done"
  done
  # The set with recovery data, checked by par2cmdline, then repaired.
  clean
  "$parcella" -b "$segment" -r 1 src.bin
  (cd "$work/set" && par2 v -q -q src.bin.par2) || { echo "par2 v refused the $case set" >&2; exit 1; }
  rm "$work/set/src.bin" "$work/set/src.bin.001"
  timed_in_set "$case-repairing-merge" "$parcella" src.bin.001
  cmp "$work/set/src.bin" "$work/original.bin" || { echo "the $case merge did not restore the source" >&2; exit 1; }
  rm -rf "$work/set" "$work/original.bin"
done

# The exe under Wine: its resident set in the same 2047MB case.
windows_build=${PARCELLA_WINDOWS_BUILD:-$root/build/windows}
if [[ -f $windows_build/Parcella.exe ]] && command -v wine >/dev/null; then
  source "$root/scripts/lib.sh"
  export WINEPREFIX=$build/wine-stripes/prefix HOME=$build/wine-stripes/home
  mkdir -p "$HOME" "$work/x"
  wine_environment
  start_xvfb "$work/x"
  wine_ready=1
  echo "== Wine prefix in build/bench/wine-stripes/prefix"
  wine_prefix_init || { echo "wineboot failed" >&2; exit 1; }
  ini=$(wine_user_folder)/AppData/Roaming/Morvane/Parcella/Parcella.ini
  mkdir -p "$(dirname "$ini")"
  # 2047 MByte, the largest the window takes in MByte; one segment's worth.
  printf '[Einstellungen]\r\nGroesse=2047\r\nMByte=1\r\nZielverzeichnis=\r\nWiederherstellung=1\r\n' >"$ini"
  make_source 2047MB
  cp "$windows_build/Parcella.exe" "$work/Parcella.exe"
  timed_in_set "wine-2047MB-split-r1" wine "$work/Parcella.exe" "$(winepath -w "$work/set/src.bin")"
  rm "$work/set/src.bin" "$work/set/src.bin.001"
  timed_in_set "wine-2047MB-repairing-merge" wine "$work/Parcella.exe" "$(winepath -w "$work/set/src.bin.002")"
  cmp "$work/set/src.bin" "$work/original.bin" || { echo "the exe's merge did not restore the source" >&2; exit 1; }
fi

echo
echo "$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
awk '
  { k = $1; c = ++n[k]; wall[k, c] = $2; cpu[k, c] = $3; if ($4 > rss[k]) rss[k] = $4; if (!(k in seen)) { seen[k] = 1; name[++keys] = k } }
  function median(t, k,   i, j, m, v, a) {
    m = n[k]; for (i = 1; i <= m; i++) a[i] = t[k, i]
    for (i = 2; i <= m; i++) { v = a[i]; for (j = i - 1; j >= 1 && a[j] > v; j--) a[j + 1] = a[j]; a[j + 1] = v }
    return (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
  }
  END {
    printf "%-30s %9s %9s %10s\n", "", "wall s", "CPU s", "max RSS"
    for (i = 1; i <= keys; i++) { k = name[i]; printf "%-30s %9.2f %9.2f %7d MiB\n", k, median(wall, k), median(cpu, k), rss[k] / 1024 }
    split("2x1GiB 2047MB", cases, " ")
    for (i = 1; i <= 2; i++) {
      c = cases[i]
      if ((c "-split-r0") in seen)
        printf "%s: with recovery data / without = %.2fx wall, %.2fx CPU\n", c,
          median(wall, c "-split-r1") / median(wall, c "-split-r0"), median(cpu, c "-split-r1") / median(cpu, c "-split-r0")
    }
  }' "$times"
