#!/usr/bin/env bash
# Starts build/windows/Parcella.exe under Wine in a prefix of its own
# (build/wine-run), never the user's ~/.wine. The environment variable ARGS
# may name a path for the unattended mode: a Linux path is translated to
# its Windows form, a Windows path (C:\…, \\server\…) passes as it is.
#
# With a DISPLAY the program runs until it ends. Without one it gets a
# virtual display, a screenshot is taken after a few seconds and the
# program is stopped unless it has ended by then.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
source scripts/lib.sh

exe=$repo/build/windows/Parcella.exe
if [[ ! -f $exe ]]; then
  echo "run: $exe is missing; the Windows build did not produce it" >&2
  exit 1
fi

run_dir=$repo/build/wine-run
mkdir -p "$run_dir/home"
export WINEPREFIX=$run_dir/prefix HOME=$run_dir/home
wine_environment

own_display=false
cleanup() {
  wine_prefix_stop
  $own_display && stop_xvfb
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ -z ${DISPLAY:-} ]]; then
  start_xvfb "$run_dir"
  own_display=true
fi
wine_prefix_init

arguments=()
if [[ -n ${ARGS:-} ]]; then
  if [[ $ARGS =~ ^[A-Za-z]: || $ARGS == \\* ]]; then
    arguments=("$ARGS")
  else
    arguments=("$(timeout 60 winepath -w "$(realpath -m -- "$ARGS")")")
  fi
  echo "run: Parcella.exe ${arguments[0]}"
fi

if ! $own_display; then
  status=0
  wine "$exe" "${arguments[@]}" || status=$?
  echo "run: Parcella.exe ended with exit status $status"
  exit "$status"
fi

wine "$exe" "${arguments[@]}" >"$run_dir/parcella.log" 2>&1 &
program=$!
for _ in $(seq 40); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
screenshot=$repo/build/screenshot-run.png
import -display "$DISPLAY" -window root "$screenshot"
echo "run: screenshot in ${screenshot#"$repo"/}"
if kill -0 "$program" 2>/dev/null; then
  echo "run: Parcella.exe still running, stopping it"
  wine_prefix_stop
  wait "$program" 2>/dev/null || true
else
  status=0
  wait "$program" || status=$?
  echo "run: Parcella.exe ended with exit status $status"
  exit "$status"
fi
