# What the benchmark scripts share, sourced by each of them: the checks of
# their argument and tools, the Release build in build/bench, the scratch
# folder a run works in, and the timing of one run.
#
# Sets: root (the source tree), build (build/bench), scratch
# (PARCELLA_BENCH_SCRATCH, default build/bench/scratch) and priority (the
# raised priority of the timed commands, where it is allowed).

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/bench
scratch=${PARCELLA_BENCH_SCRATCH:-$build/scratch}

# Other work on the machine disturbs short runs; where allowed, the timed
# commands run ahead of it, both sides alike.
priority=()
if nice -n -10 true 2> /dev/null; then priority=(nice -n -10); fi

# check_rounds ROUNDS [LEAST]: the number of rounds the script was given.
check_rounds() {
  case $1 in '' | *[!0-9]*) echo "rounds must be a number" >&2; exit 2 ;; esac
  if (( $1 < ${2:-0} )); then echo "rounds must be at least $2" >&2; exit 2; fi
}

# need_tools TOOL...: each must be at hand.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 2; }
  done
}

# build_release TARGET...: builds them (Release, with the benchmark
# programs) in build/bench.
build_release() {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPARCELLA_BENCH=ON > /dev/null
  cmake --build "$build" --target "$@" -j "$(nproc)" > /dev/null
}

# make_work NAME [NEEDED_KIB]: a fresh folder of this run in the scratch
# folder, $work, and $times in it, where the timed runs write. With
# NEEDED_KIB, fails unless that much is free there. remove_work removes it
# again, and the scratch folder once it is empty.
make_work() {
  mkdir -p "$scratch"
  scratch=$(cd "$scratch" && pwd)
  if [[ -n ${2:-} ]]; then
    local avail_kib
    avail_kib=$(df -Pk "$scratch" | awk 'NR == 2 { print $4 }')
    if (( avail_kib < $2 )); then
      echo "need $(($2 / 1024 / 1024)) GiB free beside $scratch, have $((avail_kib / 1024 / 1024)) GiB" >&2
      exit 2
    fi
  fi
  work=$(mktemp -d "$scratch/$1.XXXXXX")
  times=$work/times
}
remove_work() {
  rm -rf "$work"
  rmdir "$scratch" 2> /dev/null || true
}

# timed OPERATION SIDE: runs the command line ${run[OPERATION SIDE]}
# (`sh -c`, the names exported) under `$bench time`, which measures wall
# clock, user+system time and the largest resident set; from round 1 on
# appends "OPERATION SIDE" and those figures to $times. Before the clock
# starts, the script's before_timed OPERATION SIDE puts the inputs in place,
# flushes and removes the previous outputs. A failure ends the script.
timed() {
  local log=$work/last
  rm -f "$log"
  before_timed "$1" "$2"
  if ! "${priority[@]}" "$bench" time "$log" sh -c "${run[$1 $2]}"; then
    echo "$2 $1 failed" >&2
    exit 1
  fi
  if (( round > 0 )); then echo "$1 $2 $(cat "$log")" >> "$times"; fi
}

# untimed OPERATION SIDE: as timed, but not counted.
untimed() {
  local counted=$round
  round=0
  timed "$@"
  round=$counted
}

# timed_in_set NAME COMMAND...: runs COMMAND in $work/set under
# /usr/bin/time after `sync`, and appends "NAME wall cpu maxrss_kib" to
# $times. A failure ends the script with COMMAND's output.
timed_in_set() {
  local name=$1 wall user sys rss
  shift
  sync
  (cd "$work/set" && /usr/bin/time -f "%e %U %S %M" -o "$work/last" "$@" > "$work/out" 2>&1) ||
    { cat "$work/out" >&2; echo "$name failed" >&2; exit 1; }
  read -r wall user sys rss < "$work/last"
  echo "$name $wall $(echo "$user + $sys" | bc) $rss" >> "$times"
}
