#!/usr/bin/env bash
# Times Parcella.exe under Wine against Wine's own `cmd /c copy /b` on the
# same bytes, in one run, alternating which goes first from round to round:
#
#   split  Parcella.exe SOURCE (unattended, 11 MiB segments, 94 of them)
#          against  copy /b SOURCE OUT
#   merge  Parcella.exe SOURCE.001 (unattended: restore, flush, delete the
#          segments) against  copy /b SOURCE.0?? OUT, sync OUT, del SOURCE.0??
#   verify the window's verification after a split (the segments merged
#          into a scratch file, compared with the source, the file deleted)
#          against  copy /b SOURCE.0?? TMP, copy /b TMP+SOURCE NUL, del TMP
#
# Each side's start-up is measured the same way (the exe splitting a file
# of one byte; cmd copying one) and subtracted; the ratios compare the
# copies alone. The verification has no unattended form: the end-to-end
# driver splits in the window and answers the question with "Ja", and the
# time runs from that answer until the box with the result shows, so there
# is no start-up of the exe in it. Every timed run starts after `sync`, with its inputs in the
# page cache and the previous outputs gone. The summary also gives each
# side's medians by its place in the round, first or second: on a virtual
# machine the side that runs right after the other's gigabyte pays more.
#
#   bench/wine.sh [ROUNDS]         ROUNDS defaults to 9 (at least 7 make sense)
#
# Needs the Windows build (scripts/build.sh windows) and about 4 GiB free
# beside the build folder; the Wine prefix and the X display are its own.
set -euo pipefail
export LC_ALL=C
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
rounds=${1:-9}
check_rounds "$rounds"
exe=${PARCELLA_WINDOWS_BUILD:-$root/build/windows}/Parcella.exe
driver=${PARCELLA_WINDOWS_BUILD:-$root/build/windows}/tests/e2e/parcella_e2e_driver.exe
for file in "$exe" "$driver"; do
  [[ -f $file ]] || { echo "no $file: build it with scripts/build.sh windows" >&2; exit 2; }
done
need_tools wine wineserver Xvfb winepath

source "$root/scripts/lib.sh"
base=$root/build/bench/wine
mkdir -p "$base"
work=$(mktemp -d "$base/run.XXXXXX")
export WINEPREFIX=$base/prefix HOME=$base/home
mkdir -p "$HOME" "$work/x"
wine_environment
cleanup() {
  wine_prefix_stop
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work/x"
echo "== Wine prefix in build/bench/wine/prefix"
wine_prefix_init || { echo "wineboot failed" >&2; exit 1; }
user_folder=$(wine_user_folder)
ini=$user_folder/AppData/Roaming/Morvane/Parcella/Parcella.ini
mkdir -p "$(dirname "$ini")"
printf '[Einstellungen]\r\nGroesse=11\r\nMByte=1\r\nZielverzeichnis=\r\n' >"$ini"
# The end-to-end tests' helpers drive the window (drive, in $work/logs).
# They take this run's folder for theirs, and the prefix must be ready.
PARCELLA_EXE=$exe PARCELLA_DRIVER=$driver E2E_WORK=$work source "$root/tests/e2e/lib.bash"
case_name=verify
drive_limit=700
# A driver command that fails ends the run; in the tests it fails the case.
fail() {
  echo "$*" >&2
  exit 1
}

size=$((1024 * 1024 * 1024))
segments=94
src=$work/source.bin
set_dir=$work/set      # the reference set, never touched by a timed run
merge_dir=$work/merge  # a fresh copy of it for each merge
split_dir=$work/split
verify_dir=$work/verify
copy_dir=$work/copy
mkdir -p "$set_dir" "$merge_dir" "$split_dir" "$verify_dir" "$copy_dir"
echo "== writing $((size / 1024 / 1024)) MiB of random data"
head -c "$size" /dev/urandom >"$src"
split -b 11534336 -a 3 -d --numeric-suffixes=1 "$src" "$set_dir/source.bin."
printf x >"$work/tiny.bin"
w() { winepath -w "$1" | tr -d '\r'; }
src_w=$(w "$src")
split_src=$split_dir/source.bin
ln "$src" "$split_src"  # the exe writes the segments beside its source
split_src_w=$(w "$split_src")
ln "$src" "$verify_dir/source.bin"
verify_src_w=$(w "$verify_dir/source.bin")
set_pattern_w=$(w "$set_dir")\\source.bin.0??
scratch_w=$(w "$copy_dir")\\scratch.bin
merge_first_w=$(w "$merge_dir/source.bin.001")
merge_pattern_w=$(w "$merge_dir")\\source.bin.0??
merge_out_w=$(w "$copy_dir")\\merged.bin
tiny_w=$(w "$work/tiny.bin")
copy_out_w=$(w "$copy_dir")\\copy.bin

# Runs a command, appends "NAME seconds POSITION" to the times, by the wall
# clock alone (Wine's own processes share the CPU time); a failure ends the
# run.
times=$work/times
clocked() { # clocked NAME COMMAND...
  local name=$1 start end
  shift
  sync
  # In the German locale that Wine gets, the seconds and awk write a
  # decimal comma.
  start=${EPOCHREALTIME/,/.}
  "$@" >"$work/timed.out" 2>&1 || { echo "$name failed:" >&2; tr -d '\r' <"$work/timed.out" >&2; exit 1; }
  end=${EPOCHREALTIME/,/.}
  ((round > 0)) && echo "$name $(LC_ALL=C awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $position" >>"$times"
  return 0
}

prepare() { # the inputs of one operation in place, its outputs gone
  case $1 in
    split) rm -f "$split_dir"/source.bin.0* ;;
    merge) rm -f "$merge_dir"/* "$copy_dir"/merged.bin && cp --reflink=auto "$set_dir"/* "$merge_dir"/ &&
      cat "$merge_dir"/* >/dev/null ;;
    copy) rm -f "$copy_dir"/copy.bin ;;
    verify) rm -f "$verify_dir"/source.bin.* "$copy_dir"/scratch.bin && cat "$set_dir"/* >/dev/null ;;
    start) rm -f "$work"/tiny.bin.0* "$copy_dir"/tiny.bin ;;
  esac
}

run() { # run OPERATION SIDE
  case "$1 $2" in
    "split ours") prepare split && clocked "split ours" wine "$exe" "$split_src_w" ;;
    "split copy") prepare copy && clocked "split copy" wine cmd /c copy /b "$src_w" "$copy_out_w" ;;
    "merge ours") prepare merge && clocked "merge ours" wine "$exe" "$merge_first_w" ;;
    "merge copy") prepare merge && clocked "merge copy" sh -c 'wine cmd /c copy /b "$1" "$2" && sync "$3" && wine cmd /c del "$4"' \
      sh "$merge_pattern_w" "$merge_out_w" "$copy_dir/merged.bin" "$merge_pattern_w" ;;
    "verify ours") prepare verify && verify_in_window ;;
    "verify copy") prepare verify && clocked "verify copy" wine cmd /c \
      "copy /b $set_pattern_w $scratch_w >nul && copy /b $scratch_w+$src_w NUL >nul && del $scratch_w" ;;
    "start ours") prepare start && clocked "start ours" wine "$exe" "$tiny_w" ;;
    "start copy") prepare start && clocked "start copy" wine cmd /c copy /b "$tiny_w" "$(w "$copy_dir")\\tiny.bin" ;;
  esac
}

# The window splits the source with the stored 11 MByte; the driver answers
# the question whether to verify with "Ja" and reports how long it took
# until the result showed. The source is not deleted.
verify_in_window() {
  wine "$exe" >/dev/null 2>&1 &
  local pid=$!
  drive main 60
  drive click split
  drive open "$verify_src_w" 60
  drive answer ok Informationen 300
  sync
  drive timed yes Bestätigen 600
  case $driven in
    "Informationen|$verified|"*) ;;
    *) echo "the verification did not succeed: $driven" >&2; exit 1 ;;
  esac
  ((round > 0)) && echo "verify ours $(LC_ALL=C awk -v ms="${driven##*|}" 'BEGIN { printf "%.4f", ms / 1000 }') $position" >>"$times"
  drive answer ok Informationen 60
  drive answer no Bestätigen 60
  drive click exit 60
  wait "$pid" || { echo "the exe ended with status $? after the verification" >&2; exit 1; }
}

check() { # the outputs of the warm-up round
  local n
  n=$(find "$split_dir" -name 'source.bin.0*' | wc -l)
  ((n == segments)) || { echo "the exe's split wrote $n segments, not $segments" >&2; exit 1; }
  cat "$split_dir"/source.bin.0* | cmp -s - "$src" || { echo "the exe's segments do not join to the source" >&2; exit 1; }
  cmp -s "$copy_dir/copy.bin" "$src" || { echo "copy /b differs" >&2; exit 1; }
}

echo "== one warm-up round and $rounds timed rounds"
for ((round = 0; round <= rounds; round++)); do
  for op in start split merge verify; do
    if ((round % 2)); then order=(ours copy); else order=(copy ours); fi
    for side in "${order[@]}"; do
      [[ $side == "${order[0]}" ]] && position=first || position=second
      run "$op" "$side"
    done
    if ((round == 0)) && [[ $op == split ]]; then check; fi
    if ((round == 0)) && [[ $op == merge ]]; then
      cmp -s "$merge_dir/source.bin" "$src" || { echo "the exe's merge differs from the source" >&2; exit 1; }
      [[ -z $(find "$merge_dir" -name 'source.bin.0*') ]] || { echo "the exe's merge left segments" >&2; exit 1; }
    fi
  done
  ((round == 0)) && echo "   warm-up done, outputs checked" || echo "   round $round of $rounds done"
done

echo
echo "Parcella.exe against Wine's cmd /c copy /b ($(wine --version)), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "1 GiB of random data, segments of 11534336 bytes ($segments), $rounds rounds after one warm-up, medians, wall clock"
LC_ALL=C awk '
  { k = ++n[$1 " " $2]; t[$1 " " $2, k] = $3; k = ++n[$1 " " $2 " " $4]; t[$1 " " $2 " " $4, k] = $3 }
  function median(key,   i, j, m, v, a) {
    m = n[key]
    for (i = 1; i <= m; i++) a[i] = t[key, i]
    for (i = 2; i <= m; i++) { v = a[i]; for (j = i - 1; j >= 1 && a[j] > v; j--) a[j + 1] = a[j]; a[j + 1] = v }
    return (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
  }
  function list(key,   i, s) { for (i = 1; i <= n[key]; i++) s = s sprintf(" %.2f", t[key, i]); return s }
  END {
    so = median("start ours"); sc = median("start copy")
    printf "start-up        exe %6.3f s   cmd %6.3f s   (subtracted below)\n", so, sc
    printf "%-8s %12s %12s %8s %8s\n", "", "Parcella.exe", "copy /b", "ratio", "target"
    split("split merge verify", ops, " ")
    for (i = 1; i <= 3; i++) {
      # the verification is timed inside the running exe: no start-up in it
      o = median(ops[i] " ours") - (ops[i] == "verify" ? 0 : so); c = median(ops[i] " copy") - sc; r = o / c
      printf "%-8s %10.3f s %10.3f s %7.2fx %7.2fx  %s\n", ops[i], o, c, r, 1.2, (r <= 1.2) ? "PASS" : "MISS"
    }
    print ""
    print "by position in the round (start-ups subtracted); the ratio compares each side where it ran first:"
    for (i = 1; i <= 3; i++) {
      su = ops[i] == "verify" ? 0 : so
      if (!n[ops[i] " ours first"] || !n[ops[i] " copy first"] || !n[ops[i] " ours second"] || !n[ops[i] " copy second"]) continue
      of = median(ops[i] " ours first") - su; os = median(ops[i] " ours second") - su
      cf = median(ops[i] " copy first") - sc; cs = median(ops[i] " copy second") - sc
      printf "%-8s exe first %6.3f s, second %6.3f s   cmd first %6.3f s, second %6.3f s   %5.2fx\n", ops[i], of, os, cf, cs, of / cf
    }
    print ""
    print "every round, seconds (start-up included, except in the exe'"'"'s verification):"
    split("start split merge verify", all, " ")
    for (i = 1; i <= 4; i++) {
      printf "  %-6s exe %s\n", all[i], list(all[i] " ours")
      printf "  %-6s cmd %s\n", "", list(all[i] " copy")
    }
  }' "$times"
