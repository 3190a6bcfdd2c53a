# Shared pieces of the build and test scripts: the Wine environment, a
# private X display and a private Wine prefix. Source it, do not run it.

# Quiet Wine without Mono, Gecko, the menu builder or audio drivers, in the
# German locale that gives the OEM code page 850 and language id 0x0407.
wine_env_vars=(
  LANG=de_DE.UTF-8
  WINEDEBUG=-all
  "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d;winealsa.drv,winepulse.drv=d"
)

# Puts the Wine environment into this shell's environment.
wine_environment() {
  unset LC_ALL LANGUAGE LC_CTYPE LC_MESSAGES LC_COLLATE LC_NUMERIC LC_TIME LC_MONETARY
  export "${wine_env_vars[@]}"
}

# How commands of the tests are run; the test script replaces it to run
# them as an unprivileged user.
as_user() { "$@"; }

# start_xvfb FOLDER: starts an X server on a free display number and sets
# XVFB_PID and DISPLAY. Its log and the display number go into FOLDER.
start_xvfb() {
  local folder=$1 number="" _
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp \
    3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    number=$(tr -dc 0-9 <"$folder/display" 2>/dev/null || true)
    [[ -n $number ]] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $number ]]; then
    echo "Xvfb did not start:" >&2
    cat "$folder/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=:$number
}

stop_xvfb() {
  if [[ -n ${XVFB_PID:-} ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}

# Creates the prefix $WINEPREFIX unless it exists, then starts one
# persistent wineserver and its services with their output thrown away.
# Helpers that Wine starts on first use inherit the caller's stdout
# otherwise, and a `wine x.exe | grep …` never ends.
wine_prefix_init() {
  local fresh=false
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    as_user timeout 300 wineboot -i >/dev/null 2>&1 || return 1
    # wineboot returns before the prefix is complete.
    as_user timeout 120 wineserver -w >/dev/null 2>&1 || true
    fresh=true
  fi
  # -p refuses when a server of this prefix still runs (one left behind by
  # an interrupted run): end that one first.
  if ! as_user timeout 60 wineserver -p >/dev/null 2>&1; then
    as_user timeout 60 wineserver -k >/dev/null 2>&1 || true
    as_user timeout 60 wineserver -w >/dev/null 2>&1 || true
    as_user timeout 60 wineserver -p >/dev/null 2>&1 || return 1
  fi
  if $fresh; then
    # Without a window manager, dialogs take seconds to close unless Wine
    # manages the windows itself.
    as_user timeout 120 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
      >/dev/null 2>&1 || return 1
  fi
  as_user timeout 120 wine cmd /c exit >/dev/null 2>&1
}

wine_prefix_stop() {
  if [[ -n ${WINEPREFIX:-} && -d $WINEPREFIX ]]; then
    as_user timeout 60 wineserver -k >/dev/null 2>&1 || true
  fi
}

# The prefix's folder of the Windows user (drive_c/users/<name>).
wine_user_folder() {
  local folder
  for folder in "$WINEPREFIX"/drive_c/users/*; do
    [[ -d $folder/AppData ]] && { echo "$folder"; return 0; }
  done
  return 1
}
