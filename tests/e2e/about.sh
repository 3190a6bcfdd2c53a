#!/usr/bin/env bash
# The about dialog "Info über Parcella" and its update check, used like a
# user would: its texts in German and in English, the question with the
# server's version, the download saved under a name of the user's choice,
# the boxes when the server or the folder fails, and a fresh status bar at
# the next showing.
#
# The download folder is a local https server (update_server.py) with a
# certificate of the test run's own authority, reached as localhost. It
# needs E2E_TLS_CERT and E2E_TLS_KEY (scripts/test.sh sets them when run as
# root) and the release archive in E2E_RELEASE; without them the cases that
# talk to the server are skipped.
source "$(dirname "$0")/lib.bash"

if [[ -z $driver || ! -f $driver ]]; then
  echo "the driver program is missing" >&2
  exit 1
fi

# --- texts of the program ------------------------------------------------------------

info_title="Info über Parcella"
connection_problem="Problem beim Verbinden mit dem Server"

# --- the download folder ------------------------------------------------------------

server_dir=$work/server
served=$server_dir/files
request_log=$server_dir/requests.log
control=$server_dir/control
server_pid=""
network=""

stop_server() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
}
trap stop_server EXIT

# Starts the server; on success $network is set and PARCELLA_DOWNLOAD_BASE
# points the program at it.
start_server() {
  local why=""
  if [[ -z ${E2E_TLS_CERT:-} || -z ${E2E_TLS_KEY:-} ]]; then
    why="no test certificate (E2E_TLS_CERT/E2E_TLS_KEY; scripts/test.sh makes one when run as root)"
  elif [[ ! -f ${E2E_RELEASE:-}/parcella.zip ]]; then
    why="no release archive (E2E_RELEASE/parcella.zip)"
  elif ! command -v python3 >/dev/null; then
    why="no python3"
  fi
  if [[ -n $why ]]; then
    echo "skipping the cases with the update server: $why"
    return 1
  fi
  rm -rf "$server_dir"
  mkdir -p "$served"
  python3 "$(dirname "$0")/update_server.py" --folder "$served" --cert "$E2E_TLS_CERT" \
    --key "$E2E_TLS_KEY" --port-file "$server_dir/port" --log "$request_log" \
    --control "$control" >"$work/logs/server.log" 2>&1 &
  server_pid=$!
  local _
  for _ in $(seq 100); do
    [[ -s $server_dir/port ]] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ ! -s $server_dir/port ]]; then
    echo "the update server did not start:" >&2
    cat "$work/logs/server.log" >&2
    exit 1
  fi
  # Wine checks the certificate against the host name only, not against
  # an address: localhost, not 127.0.0.1.
  export PARCELLA_DOWNLOAD_BASE="https://localhost:$(<"$server_dir/port")/download/"
  network=1
}

# serve VERSION_FILE [CONTROL_LINE...]: the server's version file holds
# VERSION_FILE (printf escapes such as \r\n allowed), the archive is the
# real release archive, the server answers as the control lines say, and
# its request log starts empty.
serve() {
  printf "$1" >"$served/parcella.ver"
  shift
  cp "$E2E_RELEASE/parcella.zip" "$served/parcella.zip"
  if (($#)); then printf '%s\n' "$@" >"$control"; else : >"$control"; fi
  : >"$request_log"
}

# expect_requests "METHOD PATH"...: the server got exactly these, in order.
expect_requests() {
  local want got
  want=$( (($#)) && printf '%s\n' "$@")
  got=$(cat "$request_log" 2>/dev/null)
  [[ $got == "$want" ]] || fail "the server got:
$(sed 's/^/       /' <<<"$got")
     expected:
$(sed 's/^/       /' <<<"$want")"
}
ver_head="HEAD /download/parcella.ver"
ver_get="GET /download/parcella.ver"
zip_head="HEAD /download/parcella.zip"
zip_get="GET /download/parcella.zip"

# --- steps --------------------------------------------------------------------------

# open_info: the program started, "Info" pressed, the about dialog shown and usable. The mouse pointer stays
# out of the way, so that no balloon hint covers a screenshot.
open_info() {
  parcella_start
  drive main && pointer_away && drive click info && drive infowait
}

# close_program: "OK" in the about dialog, then "Beenden" in the main
# window.
close_program() {
  drive infoclick ok && drive infogone && drive main && drive click exit
}


# expect_info CONTROL TEXT: what the about dialog shows in that control.
expect_info() {
  drive infotext "$1" && expect_driven "$1" "$2"
}

# A date or time picture of Windows ("dd.MM.yyyy", "h:mm:ss tt") as a
# format of date(1).
date_format() {
  local picture=$1 out="" c run
  while [[ -n $picture ]]; do
    c=${picture:0:1}
    if [[ $c == "'" ]]; then # a quoted literal
      picture=${picture:1}
      run=${picture%%"'"*}
      out+=${run//%/%%}
      picture=${picture#*"'"}
      continue
    fi
    run=$c
    while [[ ${picture:${#run}:1} == "$c" ]]; do run+=$c; done
    picture=${picture:${#run}}
    case $run in
      d) out+=%-d ;; dd) out+=%d ;; M) out+=%-m ;; MM) out+=%m ;;
      yy) out+=%y ;; yyyy) out+=%Y ;;
      H) out+=%-H ;; HH) out+=%H ;; h) out+=%-I ;; hh) out+=%I ;;
      m) out+=%-M ;; mm) out+=%M ;; s) out+=%-S ;; ss) out+=%S ;;
      tt) out+=%p ;;
      [a-zA-Z]*) echo "cannot read the picture element '$run' of '$1'" >&2 ;;
      *) out+=${run//%/%%} ;;
    esac
  done
  printf '%s\n' "$out"
}

# A value of the user's regional settings, as the running locale has them.
regional() {
  timeout 60 wine reg query 'HKCU\Control Panel\International' /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n 's/.*REG_SZ[[:space:]]*//p'
}

# The expected date label: PREFIX and the exe's time of last change in the
# local time, written in the user's short date and long time formats; the
# time left out at exactly midnight.
date_label() { # date_label PREFIX
  local text date_picture time_picture
  date_picture=$(regional sShortDate)
  time_picture=$(regional sTimeFormat)
  if [[ -z $date_picture || -z $time_picture ]]; then
    echo "cannot read the date and time formats of $LANG" >&2
    return
  fi
  text="$1$(LC_ALL=C date -r "$exe" "+$(date_format "$date_picture")")"
  [[ $(date -r "$exe" +%H:%M:%S) == 00:00:00 ]] ||
    text+=" $(LC_ALL=C date -r "$exe" "+$(date_format "$time_picture")")"
  printf '%s\n' "$text"
}

# --- the dialog's texts -------------------------------------------------------------

# Caption, labels, button captions and an empty status bar as a German user
# sees them.
german_texts() {
  if open_info; then
    {
      drive infocaption && expect_driven caption "$info_title"
      local row control text
      for row in \
        "version|Version : 1.1.0 Build: 0 (64 Bit)" \
        "date|$(date_label "vom ")" \
        "homepagelabel|Homepage: http://www.morvane.example/parcella/" \
        "ok|&OK" \
        "newversion|&Neue Version" \
        "homepage|&Homepage" \
        "email|&Mail" \
        "donate|Spenden" \
        "status|"; do
        control=${row%%|*}
        text=${row#*|}
        expect_info "$control" "$text"
      done
    } && close_program
  fi
  finish_run
  expect_status 0
}
run_case german-texts german_texts

# --- the update check ----------------------------------------------------------------

# A case of the update check needs the server.
start_server

# The whole update in the user's language: the question with both
# versions, Yes, the save dialog given a name with another extension, the
# archive saved under the name with ".zip" byte for byte, the box when no
# program opens the archive (there may be one under Wine), the
# instructions, and the progress of the last transfer in the status bar.
#
# Each row: LANG|caption|button caption|date label's start|question|
# the save dialog's title (the system's own, as Wine words it)|archive
# cannot be opened|instructions|progress of N bytes of N (N written "%n").
# The save dialog proposes the program's name with ".zip" in its folder.
# The boxes' titles are in the user's language too.
# Every program of the case runs in that locale: a Wine program started in
# another one would write that one's formats into the user's regional
# settings. A screenshot of the dialog in each language is kept.
update_rows=(
  "de_DE.UTF-8|Bestätigen|Informationen|$info_title|&Neue Version|vom |Version 1,10, auf dem Server ist 2,15.\rAktualisieren?|Speichern als|ZIP Entpacker kann nicht geöffnet werden!|Installierte Version 1,10\rVersion auf dem Server 2,15\rBitte beenden Sie nun zuerst dieses Programm.\rDanach entpacken Sie nun die Dateien im Zip Archiv in ihr Programmverzeichnis|Heruntergeladen %n von %n Bytes"
  "en_US.UTF-8|Confirm|Information|Info about Parcella|&Get new Version|from : |Version 1.10, on the Server you find 2.15.\rdo you want to upgrade?|Save As|ZIP Decompressor can not be started!|Installed version 1.10\rVersion on the Server 2.15\rPlease close now this program.\rafter that pleas unzip the files of the zip archive in the installation folder|%n of %n Bytes downloaded"
)

update_in_language() {
  local lang confirm information caption button date question save_title not_opened instructions progress
  IFS='|' read -r lang confirm information caption button date question save_title not_opened instructions progress \
    <<<"$1"
  local -x LANG=$lang
  local proposed
  proposed="Parcella.zip|$(win_path "$(dirname "$exe")")"
  serve '2,15\r\n'
  local size
  size=$(stat -c %s "$served/parcella.zip")
  if open_info; then
    {
      drive infocaption && expect_driven caption "$caption"
      expect_info newversion "$button"
      expect_info date "$(date_label "$date")"
      screenshot "about-dialog-${lang%%_*}" "$caption"
      drive infoclick newversion &&
        expect_box yes "$confirm" "$question" &&
        drive filedialog && expect_driven "save dialog" "$save_title|$proposed" &&
        drive save "$(win_path "$case_dir")\\update.tar" &&
        drive message any &&
        { [[ $driven != "$information|$not_opened" ]] || drive answer ok "$information"; } &&
        expect_box ok "$information" "$instructions" &&
        drive infowait &&
        expect_info status "${progress//%n/$size}"
    } && close_program
  fi
  finish_run
  expect_status 0
  expect_listing "$case_dir" "update.zip $size"
  [[ -f $case_dir/update.zip ]] && expect_same "$case_dir/update.zip" "$served/parcella.zip"
  expect_requests "$ver_head" "$ver_get" "$zip_head" "$zip_get"
}

# The version check alone, the question answered No: nothing is
# downloaded, the status bar shows the version file's transfer against
# the length HEAD gave (-1 when it gave none), and the next showing of
# the dialog starts with an empty status bar.
#
# Each row: name|control line for the server|expected status text.
declined_rows=(
  "with-length||Heruntergeladen 6 von 6 Bytes"
  "without-length|head-length omit|Heruntergeladen 6 von -1 Bytes"
)

update_declined() {
  local name control_line status_text
  IFS='|' read -r name control_line status_text <<<"$1"
  if [[ -n $control_line ]]; then serve '2,15\r\n' "$control_line"; else serve '2,15\r\n'; fi
  if open_info; then
    {
      drive infoclick newversion &&
        expect_box no Bestätigen "Version 1,10, auf dem Server ist 2,15.\rAktualisieren?" &&
        drive infowait &&
        expect_info status "$status_text" &&
        drive infoclick ok && drive infogone &&
        drive main && drive click info && drive infowait &&
        expect_info status ""
    } && close_program
  fi
  finish_run
  expect_status 0
  expect_requests "$ver_head" "$ver_get"
}

# HEAD of the version file fails: the box shows the client's message with
# the status, and the version file is not fetched after all.
version_head_fails() {
  serve '2,15\r\n' "head-status parcella.ver 404"
  if open_info; then
    {
      drive infoclick newversion && drive message any && {
        [[ $driven == Fehler\|*404* ]] || fail "box '$driven', expected an error box naming 404"
        drive answer ok Fehler
      } && drive infowait
    } && close_program
  fi
  finish_run
  expect_status 0
  expect_requests "$ver_head"
}

# HEAD of the archive fails: the connection box at once, no save dialog,
# and the archive is not fetched after all.
archive_head_fails() {
  serve '2,15\r\n' "head-status parcella.zip 404"
  if open_info; then
    {
      drive infoclick newversion &&
        expect_box yes Bestätigen "Version 1,10, auf dem Server ist 2,15.\rAktualisieren?" &&
        expect_box ok Informationen "$connection_problem" &&
        drive infowait
    } && close_program
  fi
  finish_run
  expect_status 0
  expect_requests "$ver_head" "$ver_get" "$zip_head"
}

# The archive cannot be written into the chosen folder: the connection
# box, and nothing left in the folder.
unwritable_folder() {
  serve '2,15\r\n'
  mkdir "$case_dir/locked"
  chmod 555 "$case_dir/locked"
  if open_info; then
    {
      drive infoclick newversion &&
        expect_box yes Bestätigen "Version 1,10, auf dem Server ist 2,15.\rAktualisieren?" &&
        drive save "$(win_path "$case_dir/locked")\\update.zip" &&
        expect_box ok Informationen "$connection_problem" &&
        drive infowait
    } && close_program
  fi
  finish_run
  chmod 755 "$case_dir/locked"
  expect_status 0
  expect_listing "$case_dir/locked"
  expect_requests "$ver_head" "$ver_get" "$zip_head" "$zip_get"
}

if [[ -n $network ]]; then
  for row in "${declined_rows[@]}"; do
    run_case "declined-${row%%|*}" update_declined "$row"
  done
  run_case version-head-404 version_head_fails
  run_case archive-head-404 archive_head_fails
  if ((EUID == 0)); then
    echo "skipping unwritable-folder: root may write into any folder"
  else
    run_case unwritable-folder unwritable_folder
  fi
  # English last: the language and formats a program start writes into
  # the prefix's settings stay there for the next one.
  for row in "${update_rows[@]}"; do
    run_case "update-${row%%.*}" update_in_language "$row"
  done
fi

stop_server
finish
