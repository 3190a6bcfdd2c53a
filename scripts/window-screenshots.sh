#!/usr/bin/env bash
# Screenshots of the main window at 96 and 144 DPI (100 % and 150 %), for
# looking at the layout by eye: nothing clipped, nothing overlapping, the
# umlauts intact. Runs the Windows build under Wine in a scratch prefix on
# a virtual display of its own and leaves main-window-96.png and
# main-window-144.png (the window alone) in the output folder.
#
#   scripts/window-screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR defaults to build/windows, OUT_DIR to BUILD_DIR/screenshots.
# SCREENSHOT_DISPLAY picks the X display number (default 93).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
out=${2:-$build/screenshots}
exe=$build/Parcella.exe
driver=$build/tests/e2e/parcella_e2e_driver.exe
display=:${SCREENSHOT_DISPLAY:-93}

for needed in "$exe" "$driver"; do
  [[ -f $needed ]] || { echo "missing $needed: build the windows preset first" >&2; exit 1; }
done
for tool in wine wineserver Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done
mkdir -p "$out"

scratch=$(mktemp -d)
xvfb_pid=""
cleanup() {
  WINEPREFIX=$scratch/prefix timeout 30 wineserver -k >/dev/null 2>&1 || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

export WINEPREFIX=$scratch/prefix HOME=$scratch/home DISPLAY=$display WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winealsa.drv,winepulse.drv=d"
export LANG=${LANG_FOR_SCREENSHOTS:-de_DE.UTF-8}
mkdir -p "$HOME"

Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1

# The wineserver and its helpers first, with their output away from ours:
# otherwise they inherit this script's stdout and a pipe never ends.
timeout 180 wineboot -i >/dev/null 2>&1
timeout 60 wineserver -w
wineserver -p >/dev/null 2>&1
timeout 60 wine cmd /c exit >/dev/null 2>&1
timeout 30 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

for dpi in 96 144; do
  timeout 30 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  timeout 120 wine "$exe" >/dev/null 2>&1 &
  pid=$!
  timeout 60 wine "$driver" main 30 >/dev/null 2>&1 || { echo "the main window did not show at $dpi DPI" >&2; exit 1; }
  # Away from the controls, so that no balloon hides them.
  xdotool mousemove 0 0
  sleep 1
  window=$(xdotool search --name '^Parcella$' | head -n1)
  import -window "${window:-root}" "$out/main-window-$dpi.png"
  timeout 60 wine "$driver" close 30 >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
  wait "$pid" || true
  echo "$out/main-window-$dpi.png: $(convert "$out/main-window-$dpi.png" -format '%wx%h' info:)"
done
