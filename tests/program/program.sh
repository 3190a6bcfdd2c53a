#!/usr/bin/env bash
# The Linux program as a Unix tool: its options (also those for one run:
# size, count of segments, folder) and exit statuses, the progress line on
# a terminal (under `script`) and its absence without one, a stop by
# signal, a file that changes while it is split (under `strace`), the
# language its texts come in, its manual pages and where `cmake --install`
# puts them.
#
#   program.sh PARCELLA MANUAL_FOLDER BUILD_FOLDER
#
# MANUAL_FOLDER holds the built pages as man looks for them: man1/ the
# English one, de/man1/ the German one.
set -uo pipefail
parcella=$1 man_folder=$2 build=$3

# The program speaks German here, whatever locale the tests run under (none
# at all means English); only the part on the language chooses others. The
# messages category alone, so that the tools this script uses still sort
# and compare as before.
unset LC_ALL
export LC_MESSAGES=de_DE.UTF-8

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
ini=$XDG_CONFIG_HOME/Morvane/parcella/parcella.ini
settings() { # settings SIZE UNIT
  mkdir -p "${ini%/*}"
  printf '[Einstellungen]\nGroesse=%s\nMByte=%s\nZielverzeichnis=\n' "$1" "$2" >"$ini"
}

passed=0 failed=0
ok() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# expect STATUS STDOUT STDERR ARGS...: STDOUT and STDERR are extended
# regular expressions the output must match, or "-" for no output at all.
expect() {
  local status=$1 out=$2 err=$3 got
  shift 3
  (cd "$work/files" && "$parcella" "$@" >"$work/out" 2>"$work/err")
  got=$?
  local shown="parcella $*"
  ((got == status)) || fail "$shown: exit $got, expected $status"
  local stream pattern
  for stream in out err; do
    [[ $stream == out ]] && pattern=$out || pattern=$err
    if [[ $pattern == - ]]; then
      [[ -s $work/$stream ]] && fail "$shown: std$stream not empty: $(head -c 300 "$work/$stream")"
    elif ! grep -qE -- "$pattern" "$work/$stream"; then
      fail "$shown: std$stream does not match /$pattern/: $(head -c 300 "$work/$stream")"
    fi
  done
  ok
}

mkdir -p "$work/files"

# --- options ----------------------------------------------------------------
# status  stdout                          stderr                     arguments
expect 0 '^parcella [0-9]+\.[0-9]+\.[0-9]+$' - --version
expect 0 '^Aufruf: parcella \[OPTION\]\.\.\. \[--\] PFAD$' - --help
expect 0 '^Exit-Status' - -h
expect 0 '^Aufruf' - --help --version
expect 1 - 'unbekannte Option „--bogus“' --bogus
expect 1 - '^Aufruf: parcella \[OPTION\]\.\.\. \[--\] PFAD$' --bogus
expect 1 - 'unbekannte Option „-x“' -x film.mkv
expect 1 - 'unbekannte Option „--hlep“' --help --hlep
# No path, or an empty one, is a wrong command line too.
expect 1 - '^parcella: keine Datei angegeben$' ''
expect 1 - '^Aufruf: parcella \[OPTION\]\.\.\. \[--\] PFAD$'
expect 1 - 'keine Datei angegeben' --
expect 1 - 'keine Datei angegeben' -- ''
# Options change nothing on the disk.
rm -rf "$XDG_CONFIG_HOME"
expect 0 '^parcella ' - --version
expect 1 - 'unbekannte Option' --bogus
expect 1 - 'keine Datei angegeben'
[[ ! -e $XDG_CONFIG_HOME ]] && ok || fail "--version or a usage error touched the settings"

# A file called --help, named after "--" or as ./--help.
settings 1 0
head -c 2500 /dev/urandom >"$work/files/--help"
cp "$work/files/--help" "$work/original"
expect 0 - - -- --help
for n in 001 002 003; do [[ -f $work/files/--help.$n ]] || fail "--help.$n missing"; done
[[ $(stat -c %s "$work/files/--help.003") == 452 ]] && ok || fail "--help.003 is not 452 bytes"
rm "$work/files/--help"
expect 0 - - ./--help.002
cmp -s "$work/original" "$work/files/--help" && ok || fail "./--help.002 did not restore --help"
[[ ! -e $work/files/--help.001 ]] && ok || fail "the segments of --help are still there"
expect 0 - - -- --help
[[ -f $work/files/--help.003 ]] && ok || fail "-- --help did not split"
rm -f "$work/files"/*

# --- the size, the count and the folder for one run ------------------------------
# -b, -n and -t stand in for the settings in this run only; the settings
# file stays byte for byte as it was.
rm -f "$work/files"/*
settings 3 1
# What the user keeps in the file: a comment, a key and a section the
# program does not know, CRLF line ends, no final line end.
printf '; von Hand\r\n[Einstellungen]\r\nGroesse=3\r\nMByte=1\r\nZielverzeichnis=\r\nFremd=bleibt\r\n[Andere]\r\nx=y' >"$ini"
cp "$ini" "$work/ini.before"
settings_unchanged() { # settings_unchanged WHAT
  cmp -s "$work/ini.before" "$ini" && ok || fail "$1 changed the settings file: $(cat "$ini")"
}
# split_into SIZES FILE_SIZE ARGS...: splits a new files/f.bin of FILE_SIZE
# bytes with ARGS (the path last) into segments of the SIZES given (blank
# separated, in order) beside it, then restores it from .001.
split_into() {
  local sizes=$1 file_size=$2
  shift 2
  rm -f "$work/files"/*
  head -c "$file_size" /dev/urandom >"$work/files/f.bin"
  cp "$work/files/f.bin" "$work/original"
  expect 0 - - "$@"
  local got
  got=$(cd "$work/files" && for s in f.bin.0*; do stat -c %s "$s"; done | tr '\n' ' ')
  [[ $got == "$sizes " ]] && ok || fail "parcella $*: segments of $got, expected $sizes"
  rm "$work/files/f.bin"
  expect 0 - - f.bin.001
  cmp -s "$work/original" "$work/files/f.bin" && ok || fail "parcella $*: the set does not restore f.bin"
  settings_unchanged "parcella $*"
}
#          segment sizes              file size  arguments
split_into '2000 2000 1000'           5000       -b 2000 f.bin
split_into '2000 2000 1000'           5000       -b2000 f.bin
split_into '2000 2000 1000'           5000       --size 2000 f.bin
split_into '2048 2048 904'            5000       -b 2K f.bin
split_into '2048 2048 904'            5000       --size=2KB f.bin
split_into '1048576 1048576 524288'   2621440    -b1M f.bin
split_into '1048576 1048576 524288'   2621440    --size=1MB f.bin
split_into '5000'                     5000       -b 2147483647 f.bin
split_into '3 3 3 1'                  10         -n 4 f.bin
split_into '1667 1667 1666'           5000       --parts=3 f.bin
split_into '5000'                     5000       -n1 f.bin
split_into '1 1 1 1 1'                5          --parts 5 f.bin
split_into '2048 2048 904'            5000       -b 2K -- f.bin
split_into "$(printf '1 %.0s' {1..98})1" 99     -b 1 f.bin
# The stored size counts again without options.
split_into '3145728 1048576'          4194304    f.bin

# -t: the segments go into the folder, and a merge finds them there; the
# file is restored beside the segment named.
rm -f "$work/files"/*
mkdir -p "$work/segs"
head -c 5000 /dev/urandom >"$work/files/f.bin"
cp "$work/files/f.bin" "$work/original"
expect 0 - - -t ../segs -b 2K f.bin
left=$(cd "$work/segs" && ls | tr '\n' ' ')
[[ $left == 'f.bin.001 f.bin.002 f.bin.003 f.bin.sha256 ' ]] && ok || fail "-t ../segs wrote: $left"
left=$(cd "$work/files" && ls | tr '\n' ' ')
[[ $left == 'f.bin ' ]] && ok || fail "-t ../segs left beside the file: $left"
rm "$work/files/f.bin"
expect 0 - - --target="$work/segs/" f.bin.001
cmp -s "$work/original" "$work/files/f.bin" && ok || fail "the merge from --target did not restore f.bin"
[[ -z $(ls -A "$work/segs") ]] && ok || fail "the merge from --target left: $(ls -A "$work/segs")"
settings_unchanged "-t"
# A folder in the settings gives way to -t, and stays stored.
mkdir -p "$work/stored"
printf '[Einstellungen]\nGroesse=1\nMByte=0\nZielverzeichnis=%s/\n' "$work/stored" >"$ini"
cp "$ini" "$work/ini.before"
expect 0 - - -t"$work/segs" -n 2 f.bin
left=$(cd "$work/segs" && ls | tr '\n' ' ')
[[ $left == 'f.bin.001 f.bin.002 f.bin.sha256 ' ]] && ok || fail "-t over a stored folder wrote: $left"
[[ -z $(ls -A "$work/stored") ]] && ok || fail "-t over a stored folder wrote there too: $(ls -A "$work/stored")"
settings_unchanged "-t over a stored folder"
rm -f "$work/segs"/*
settings 3 1
cp "$ini" "$work/ini.before"

# Refusals: the command line is fine, this file cannot be split so. Exit 1,
# the message, nothing touched.
rm -f "$work/files"/*
head -c 10 /dev/urandom >"$work/files/ten.bin"
: >"$work/files/empty.bin"
head -c 100 /dev/urandom >"$work/files/hundred.bin"
printf 'old segment' >"$work/files/ten.bin.001"
before=$(cd "$work/files" && ls -l --time-style=+%s.%N)
expect 1 - '^parcella: abgelehnt: Die Datei ten\.bin \(10 Bytes\) lässt sich nicht in genau 6 Segmente teilen: Segmente von 2 Bytes ergeben 5, Segmente von 1 Byte ergeben 10\.$' -n 6 ten.bin
expect 1 - '^parcella: abgelehnt: Die Datei ten\.bin \(10 Bytes\) lässt sich nicht in genau 11 Segmente teilen: Selbst Segmente von 1 Byte ergeben nur 10\.$' -n 11 ten.bin
expect 1 - '^parcella: abgelehnt: Die Datei empty\.bin ist leer und lässt sich nicht in 3 Segmente teilen\.$' -n 3 empty.bin
expect 1 - '^parcella: abgelehnt: Mehr als 99 Segmente sind nicht möglich!$' -b 1 hundred.bin
after=$(cd "$work/files" && ls -l --time-style=+%s.%N)
[[ $before == "$after" ]] && ok || fail "a refused run changed the files: $after"
grep -q 'old segment' "$work/files/ten.bin.001" && ok || fail "a refused run touched ten.bin.001"
settings_unchanged "a refused run"
rm -f "$work/files"/*
# A file that is missing fails as without options.
expect 2 - '^parcella: .*fehlt\.bin: ' -n 3 fehlt.bin

# Usage errors: the command line itself is wrong. Exit 1, the reason and
# the usage line, before anything is read or written.
head -c 5000 /dev/urandom >"$work/files/f.bin"
printf 'a file\n' >"$work/a-file"
printf 'old segment' >"$work/files/g.bin.001"
before=$(cd "$work/files" && ls -l --time-style=+%s.%N)
usage_error() { # usage_error MESSAGE ARGS...
  local message=$1
  shift
  expect 1 - "^parcella: $message\$" "$@"
  grep -qx 'Aufruf: parcella \[OPTION\]\.\.\. \[--\] PFAD' "$work/err" && ok || fail "parcella $*: no usage line: $(cat "$work/err")"
}
#           message                                                           arguments
usage_error 'die Option „-b“ braucht einen Wert'                               -b
usage_error 'die Option „--size“ braucht einen Wert'                           --size
usage_error 'die Option „-n“ braucht einen Wert'                               -n
usage_error 'die Option „--target“ braucht einen Wert'                         --target
usage_error 'ungültige Größe „abc“'                                            -b abc f.bin
usage_error 'ungültige Größe „1\.5M“'                                          --size=1.5M f.bin
usage_error 'unbekannte Einheit „G“ in „10G“ \(möglich sind K, KB, M und MB\)'  -b 10G f.bin
usage_error 'unbekannte Einheit „k“ in „2k“ \(möglich sind K, KB, M und MB\)'   -b2k f.bin
usage_error 'Größe kann nur positiv sein!'                                     -b 0 f.bin
usage_error 'Größe kann nur positiv sein!'                                     --size=-1K f.bin
usage_error 'Segmente dürfen höchstens 2047 MByte groß sein!'                  -b 2048M f.bin
usage_error 'Segmente dürfen höchstens 2047 MByte groß sein!'                  -b 2147483648 f.bin
usage_error 'ungültige Anzahl „drei“'                                          -n drei f.bin
usage_error 'Anzahl kann nur positiv sein!'                                    -n 0 f.bin
usage_error 'Mehr als 99 Segmente sind nicht möglich!'                         --parts=100 f.bin
usage_error 'Wiederherstellungsdaten sind für höchstens 99 Segmente möglich!'  -r 100 f.bin
usage_error '-b \(--size\) und -n \(--parts\) schließen einander aus'          -b 1M -n 3 f.bin
usage_error '-b \(--size\) und -n \(--parts\) schließen einander aus'          --parts=3 --size=1M f.bin
usage_error 'kein Zielordner angegeben'                                        -t '' f.bin
usage_error "Zielordner „\\.\\./fehlt“ gibt es nicht"                           -t ../fehlt f.bin
usage_error "Zielordner „\\.\\./fehlt“ gibt es nicht"                           -t ../fehlt g.bin.001
usage_error "Zielordner „\\.\\./a-file“ ist kein Ordner"                        --target ../a-file f.bin
usage_error '„g\.bin\.001“ ist ein Segment; -b \(--size\) und -n \(--parts\) gelten nur für eine Teilung' -b 1K g.bin.001
usage_error 'keine Datei angegeben'                                            -n 3
usage_error 'unbekannte Option „--siz“'                                        --siz 1K f.bin
after=$(cd "$work/files" && ls -l --time-style=+%s.%N)
[[ $before == "$after" ]] && ok || fail "a usage error changed the files: $after"
settings_unchanged "a usage error"
rm -rf "$XDG_CONFIG_HOME"
usage_error 'Größe kann nur positiv sein!' -b 0 f.bin
[[ ! -e $XDG_CONFIG_HOME ]] && ok || fail "a usage error with an option created the settings"
rm -f "$work/files"/* "$work/a-file"

# --- the language ------------------------------------------------------------------
# The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
# chooses: German for "de", English for anything else and for none at all.
# The help, a refusal and a usage error each come in that language, with
# the same exit status; English stays ASCII, which a C locale's terminal
# shows as it is.
head -c 100 /dev/urandom >"$work/files/hundred.bin"
printf 'one' >"$work/files/gap.bin.001"
printf 'three' >"$work/files/gap.bin.003"
# speaks LANGUAGE LOCALE...: runs the cases below with only LOCALE (blank
# separated assignments) set.
speaks() {
  local language=$1 locale=$2 shown
  local -a vars
  read -ra vars <<<"$locale"
  in_locale() { # in_locale ARGS...: parcella in the locale, output in work/out and work/err
    (cd "$work/files" && env -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE "${vars[@]}" "$parcella" "$@" \
      >"$work/out" 2>"$work/err")
  }
  # check WHAT STATUS STREAM PATTERN ARGS...
  check() {
    local what=$1 status=$2 stream=$3 pattern=$4 got
    shift 4
    in_locale "$@"
    got=$?
    shown="${locale:-no locale}: $what"
    ((got == status)) && ok || fail "$shown: exit $got, expected $status"
    grep -qE -- "$pattern" "$work/$stream" && ok || fail "$shown: std$stream does not match /$pattern/: $(cat "$work/$stream")"
    if [[ $language == en ]]; then
      LC_ALL=C grep -q '[^[:print:][:space:]]' "$work/$stream" && fail "$shown: not ASCII: $(cat "$work/$stream")" || ok
    fi
  }
  if [[ $language == en ]]; then
    check --help 0 out '^Usage: parcella \[OPTION\]\.\.\. \[--\] PATH$' --help
    check --help 0 out '^  -t, --target=DIR +write the segments into DIR' --help
    check 'too many segments' 1 err '^parcella: refused: A file cannot be split into more than 99 segments\.$' -b 1 hundred.bin
    check 'a missing segment' 1 err '^parcella: refused: One or more segments are missing\.$' gap.bin.001
    check 'a usage error' 1 err "^parcella: invalid size '1\\.5M'\$" --size=1.5M hundred.bin
    grep -qx 'Usage: parcella \[OPTION\]\.\.\. \[--\] PATH' "$work/err" &&
      grep -qx "Try 'parcella --help' for more information\." "$work/err" && ok ||
      fail "$shown: no usage line and hint: $(cat "$work/err")"
  else
    check --help 0 out '^Aufruf: parcella \[OPTION\]\.\.\. \[--\] PFAD$' --help
    check 'too many segments' 1 err '^parcella: abgelehnt: Mehr als 99 Segmente sind nicht möglich!$' -b 1 hundred.bin
    check 'a missing segment' 1 err '^parcella: abgelehnt: Eines oder mehrere Segmente fehlen!$' gap.bin.001
    check 'a usage error' 1 err '^parcella: ungültige Größe „1\.5M“$' --size=1.5M hundred.bin
    grep -qx 'Aufruf: parcella \[OPTION\]\.\.\. \[--\] PFAD' "$work/err" && grep -qx '„parcella --help“ zeigt mehr\.' "$work/err" &&
      ok || fail "$shown: no usage line and hint: $(cat "$work/err")"
  fi
}
before=$(cd "$work/files" && ls -l --time-style=+%s.%N)
#      language  locale
speaks en        ''
speaks en        'LANG=C'
speaks en        'LANG=POSIX'
speaks en        'LANG=en_US.UTF-8'
speaks en        'LANG=fr_FR.UTF-8'
speaks de        'LANG=de_DE.UTF-8'
speaks de        'LANG=de_AT'
speaks de        'LANG=en_US.UTF-8 LC_MESSAGES=de_DE.UTF-8'
speaks en        'LANG=de_DE.UTF-8 LC_MESSAGES=C'
speaks en        'LANG=de_DE.UTF-8 LC_ALL=C'
speaks de        'LANG=C LC_ALL=de_DE.UTF-8'
speaks de        'LANG=de_DE.UTF-8 LC_ALL='
after=$(cd "$work/files" && ls -l --time-style=+%s.%N)
[[ $before == "$after" ]] && ok || fail "a run in some locale changed the files: $after"
rm -f "$work/files"/*

# --- the checksum file ---------------------------------------------------------
# It has the segments' permission bits, so whoever may read them can check
# and merge the set.
settings 1 0
head -c 2500 /dev/urandom >"$work/files/set.bin"
cp "$work/files/set.bin" "$work/original"
chmod 640 "$work/files/set.bin"
expect 0 - - set.bin
modes=$(cd "$work/files" && stat -c %a set.bin.001 set.bin.003 set.bin.sha256 | sort -u)
[[ $modes == 640 ]] && ok || fail "the segments and their checksum file have the modes $modes, not 640"
# A checksum file made with sha256sum, by hand, with a comment and empty
# lines: sha256sum -c takes it, and so does the merge.
(cd "$work/files" && { printf '# set.bin\n\n'; sha256sum ./set.bin.0*; printf '\n'; } >sums && mv sums set.bin.sha256)
grep -q '^[0-9a-f]\{64\}  \./set\.bin\.002$' "$work/files/set.bin.sha256" ||
  fail "sha256sum wrote no ./ names: $(cat "$work/files/set.bin.sha256")"
if (cd "$work/files" && sha256sum --strict --quiet -c set.bin.sha256); then ok; else
  fail "sha256sum -c refuses the hand-made checksum file"
fi
rm "$work/files/set.bin"
expect 0 - - set.bin.001
cmp -s "$work/original" "$work/files/set.bin" && ok || fail "the merge with a hand-made checksum file did not restore set.bin"
# A FIFO in its place is named for what it is, and never opened.
expect 0 - - set.bin
rm "$work/files/set.bin.sha256"
mkfifo "$work/files/set.bin.sha256"
expect 2 - '^parcella: set\.bin\.sha256: keine reguläre Datei \(ein Ordner, ein Gerät, eine FIFO oder ein Socket\)$' set.bin.001
left=$(cd "$work/files" && ls | tr '\n' ' ')
[[ $left == "set.bin set.bin.001 set.bin.002 set.bin.003 set.bin.sha256 " ]] && ok ||
  fail "a FIFO as the checksum file changed the files: $left"
rm -f "$work/files"/*

# --- the modification time ------------------------------------------------------
# The restored file has the time the file had when it was split, to the
# nanosecond; the checksum file carries it in a comment line, which
# sha256sum -c passes over, also with --strict.
settings 1 0
head -c 2500 /dev/urandom >"$work/files/timed.bin"
touch -m -d '2009-02-13 23:31:30.123456789 UTC' "$work/files/timed.bin"
cp -p "$work/files/timed.bin" "$work/original"
same_time() { # same_time WHAT: timed.bin has the time of the original
  local want got
  want=$(stat -c '%Y %y' "$work/original") got=$(stat -c '%Y %y' "$work/files/timed.bin")
  [[ $got == "$want" ]] && ok || fail "$1: timed.bin has the time $got, not $want"
}
expect 0 - - timed.bin
grep -qx '# mtime 2009-02-13T23:31:30\.123456789Z' "$work/files/timed.bin.sha256" && ok ||
  fail "the checksum file records no time: $(head -1 "$work/files/timed.bin.sha256")"
if (cd "$work/files" && sha256sum --strict --quiet -c timed.bin.sha256); then ok; else
  fail "sha256sum -c --strict refuses the checksum file with the time"
fi
rm "$work/files/timed.bin"
expect 0 - - timed.bin.002
cmp -s "$work/original" "$work/files/timed.bin" && ok || fail "timed.bin was not restored"
same_time "the merge"
# In place of a newer file of the same name, too.
expect 0 - - timed.bin
printf 'newer\n' >"$work/files/timed.bin"
expect 0 - - timed.bin.001
cmp -s "$work/original" "$work/files/timed.bin" && ok || fail "timed.bin was not restored over the newer file"
same_time "the merge over a newer file"
# A set whose checksum file records no time (made by sha256sum) restores
# with the time of the merge, as before.
expect 0 - - timed.bin
(cd "$work/files" && sha256sum timed.bin.0* >sums && mv sums timed.bin.sha256)
rm "$work/files/timed.bin"
expect 0 - - timed.bin.001
cmp -s "$work/original" "$work/files/timed.bin" && ok || fail "timed.bin was not restored without the record"
(($(stat -c %Y "$work/files/timed.bin") > $(date -d '2020-01-01' +%s))) && ok ||
  fail "without the record timed.bin has the time $(stat -c %y "$work/files/timed.bin"), not the merge's"
rm -f "$work/files"/*

# --- progress ----------------------------------------------------------------
settings 4 1
head -c $((12 * 1024 * 1024)) /dev/urandom >"$work/files/big.bin"
cp "$work/files/big.bin" "$work/original"

# No terminal: nothing at all on either stream.
expect 0 - - big.bin
[[ -f $work/files/big.bin.003 ]] && ok || fail "big.bin was not split"

# A terminal: one line, redrawn in place, ended when the run is done.
if ! command -v script >/dev/null; then
  fail "script (bsdutils) is missing"
else
  on_terminal() { # on_terminal ARGS...: runs parcella on a pseudo-terminal
    local line
    line=$(printf '%q ' cd "$work/files")"&& $(printf '%q ' "$parcella" "$@")"
    script -qec "$line" /dev/null </dev/null >"$work/terminal" 2>&1
  }
  for run in split merge; do
    if [[ $run == split ]]; then on_terminal big.bin; else rm "$work/files/big.bin" && on_terminal big.bin.001; fi
    status=$?
    ((status == 0)) || fail "$run on a terminal: exit $status"
    tr -d '\n' <"$work/terminal" | tr '\r' '\n' | sed '/^$/d' >"$work/lines"
    if grep -qE '^100 %   12,0 von 12,0 MiB' "$work/lines" && grep -q $'\r' "$work/terminal"; then
      ok
    else
      fail "$run on a terminal shows no progress line: $(od -c "$work/terminal" | head -20)"
    fi
    # Each drawing starts at the line's beginning; nothing but the one line.
    bad=$(grep -cvE '^ *[0-9]+ %   [0-9]+,[0-9] von 12,0 MiB' "$work/lines")
    ((bad == 0)) && ok || fail "$run on a terminal wrote more than the progress line: $(cat "$work/lines")"
  done
  cmp -s "$work/original" "$work/files/big.bin" && ok || fail "the merge on a terminal did not restore big.bin"

  # A short run shows no line even on a terminal.
  settings 1 1
  head -c 3000000 /dev/urandom >"$work/files/small.bin"
  on_terminal small.bin
  [[ ! -s $work/terminal ]] && ok || fail "a 3 MB split showed progress: $(cat -v "$work/terminal")"
  # A refusal's message starts on a line of its own.
  settings 0 1
  on_terminal big.bin
  grep -q '^parcella: abgelehnt' "$work/terminal" && ok || fail "the refusal on a terminal: $(cat -v "$work/terminal")"
fi

# --- a signal stops the copy ---------------------------------------------------
# Ctrl+C (SIGINT) or SIGTERM during a split: the copy stops after its block,
# removes the segments it wrote and ends with 128 + the signal's number.
settings 210 1
rm -f "$work/files"/*
truncate -s 20G "$work/files/huge.bin"
for signal in INT TERM; do
  (cd "$work/files" && exec "$parcella" huge.bin 2>"$work/err") &
  pid=$!
  for _ in $(seq 3000); do
    [[ -e $work/files/huge.bin.002 ]] && break
    sleep 0.01
  done
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  expected=$((128 + $(kill -l "$signal")))
  ((status == expected)) && ok || fail "SIG$signal: exit $status, expected $expected"
  left=$(cd "$work/files" && ls)
  [[ $left == huge.bin ]] && ok || fail "SIG$signal left: $left"
  grep -q '^parcella: abgebrochen$' "$work/err" && ok || fail "SIG$signal: $(cat "$work/err")"
done
rm -f "$work/files/huge.bin"

# --- a second run on the same set ------------------------------------------------
# A run that works on a set holds its lock: a second run on the same set is
# refused at once (exit 1), with a message, and changes nothing. The first
# one is stopped (SIGSTOP) at a chosen point, so the second one meets it
# there for sure.
rm -rf "$work/files" && mkdir -p "$work/files"
# start_stopped WAIT_FOR ARGS...: starts parcella, stops it as soon as a
# file matching the glob WAIT_FOR exists in files/; its pid is in $pid.
start_stopped() {
  local wait_for=$1
  shift
  (cd "$work/files" && exec "$parcella" "$@" 2>"$work/err1") &
  pid=$!
  for _ in $(seq 3000); do
    compgen -G "$work/files/$wait_for" >/dev/null && break
    sleep 0.01
  done
  kill -STOP "$pid"
}
busy='werden gerade von einem anderen Vorgang bearbeitet'
settings 256 1
for n in 1 2 3 4; do truncate -s 256M "$work/files/set.bin.00$n"; done
printf 'an older set.bin\n' >"$work/files/set.bin"
start_stopped '~pc*m00.tmp' set.bin.001
before=$(cd "$work/files" && ls -A | grep -v '^~pc' | sort | tr '\n' ' ')
expect 1 - "$busy" set.bin
expect 1 - "$busy" set.bin.003
after=$(cd "$work/files" && ls -A | grep -v '^~pc' | sort | tr '\n' ' ')
[[ $before == "$after" ]] && ok || fail "a refused run on a set being merged changed it: $before -> $after"
grep -q 'an older' "$work/files/set.bin" && ok || fail "a refused split touched set.bin"
kill -CONT "$pid"
wait "$pid"
status=$?
((status == 0)) && ok || fail "the merge that held the set: exit $status: $(cat "$work/err1")"
[[ $(stat -c %s "$work/files/set.bin") == $((1024 * 1024 * 1024)) ]] && ok || fail "the merge did not restore set.bin"
left=$(cd "$work/files" && ls -A)
[[ $left == set.bin ]] && ok || fail "after the merge: $left"

# Two splits of one file: the second is refused, the first completes.
start_stopped 'set.bin.002' set.bin
expect 1 - "$busy" set.bin
kill -CONT "$pid"
wait "$pid"
status=$?
((status == 0)) && ok || fail "the first split: exit $status: $(cat "$work/err1")"
(cd "$work/files" && sha256sum --quiet -c set.bin.sha256) && ok || fail "the first split's set does not check"

# --- a segment that stays behind after a merge --------------------------------------
# .001 changes (touch) while the merge runs, so the exact deletion leaves it:
# then nothing else of the set goes, the segment is named and the exit
# status is 4; the next merge restores the whole file again.
rm -f "$work/files/set.bin" "$work/files/set.bin.sha256"
start_stopped '~pc*m00.tmp' set.bin.001
touch "$work/files/set.bin.001"
kill -CONT "$pid"
wait "$pid"
status=$?
((status == 4)) && ok || fail "a first segment that stayed: exit $status, expected 4: $(cat "$work/err1")"
grep -q 'set.bin.001' "$work/err1" && ok || fail "the segment that stayed is not named: $(cat "$work/err1")"
left=$(cd "$work/files" && ls -A | tr '\n' ' ')
[[ $left == 'set.bin set.bin.001 set.bin.002 set.bin.003 set.bin.004 ' ]] && ok || fail "after a first segment stayed: $left"
expect 0 - - set.bin.001
[[ $(stat -c %s "$work/files/set.bin") == $((1024 * 1024 * 1024)) ]] && ok || fail "the second merge did not restore all of set.bin"

# A merge killed while it deleted its set leaves the last segments: the
# next open says they are leftovers of a restored file.
settings 1 0
rm -f "$work/files"/*
head -c 5000 /dev/urandom >"$work/files/r.bin"
expect 0 - - r.bin
rm "$work/files/r.bin.001"
expect 1 - 'wurde bereits wiederhergestellt' r.bin.003
rm -f "$work/files"/*

# --- a file that changes while it is split -------------------------------------
# Another program appends to the file meanwhile: the split notices it, removes
# what it wrote, says so and fails. strace makes every copy of a segment
# take 0.3 s, so that the file changes while the split still runs.
# The leak check of a sanitizer build cannot work under ptrace and would
# end the run with its own status; it is off for the traced run alone.
slowed=(env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=copy_file_range
  -e inject=copy_file_range:delay_exit=300000)
if ! command -v strace >/dev/null; then
  fail "strace is missing"
elif ! "${slowed[@]}" true 2>/dev/null; then
  echo "SKIP: a file that changes while it is split (strace cannot trace here)"
else
  settings 1 0
  rm -f "$work/files"/*
  head -c 10240 /dev/urandom >"$work/files/grows.bin"
  (cd "$work/files" && exec "${slowed[@]}" "$parcella" grows.bin 2>"$work/err") &
  pid=$!
  for _ in $(seq 3000); do
    [[ -e $work/files/grows.bin.002 ]] && break
    sleep 0.01
  done
  printf 'appended' >>"$work/files/grows.bin"
  wait "$pid"
  status=$?
  ((status == 2)) && ok || fail "a file that grew while it was split: exit $status, expected 2"
  grep -qE '^parcella: Die Datei .*grows\.bin wurde während des Splittens geändert\.$' "$work/err" && ok ||
    fail "a file that grew while it was split: $(cat "$work/err")"
  left=$(cd "$work/files" && ls -A)
  [[ $left == grows.bin ]] && ok || fail "a file that grew while it was split left: $left"
  rm -f "$work/files/grows.bin"
fi

# --- recovery data ------------------------------------------------------------------
# Ten or more segments get PAR2 recovery data for one segment; the merge
# rebuilds a lost segment from it. -r sets the amount for one run.
rm -rf "$work/files" && mkdir -p "$work/files"
head -c 250000 /dev/urandom >"$work/files/rec.bin"
cp "$work/files/rec.bin" "$work/original"
expect 0 - - -b 20K rec.bin
[[ -f $work/files/rec.bin.par2 ]] && compgen -G "$work/files/rec.bin.vol*.par2" >/dev/null && ok ||
  fail "no recovery data after a split into 13 segments: $(ls "$work/files")"
# Every file of the set fits where a segment of 20 KiB fits: the recovery
# slices go into as many volumes as that takes.
larger=$(cd "$work/files" && find . -name 'rec.bin*' -size +20480c -printf '%f ')
[[ $larger == "rec.bin " ]] && ok || fail "files of the set larger than a segment: $larger"
if command -v par2 >/dev/null; then
  (cd "$work/files" && par2 v -q rec.bin.par2 >/dev/null 2>&1) && ok || fail "par2 does not verify the set"
fi
rm "$work/files/rec.bin" "$work/files/rec.bin.005"
expect 0 - '^parcella: Diese Segmente wurden aus den Wiederherstellungsdaten neu erstellt: rec\.bin\.005$' rec.bin.001
cmp -s "$work/original" "$work/files/rec.bin" && ok || fail "the merge did not rebuild rec.bin.005"
left=$(cd "$work/files" && ls -A)
[[ $left == rec.bin ]] && ok || fail "after the repairing merge: $left"
# More damage than the recovery data covers: refused with the counts, and
# nothing changes.
expect 0 - - -b 20K rec.bin
rm "$work/files/rec.bin" "$work/files/rec.bin.003" "$work/files/rec.bin.011"
before=$(cd "$work/files" && ls -l --time-style=+%s.%N && md5sum -- *)
expect 1 - '^parcella: abgelehnt: Der Segmentsatz von rec\.bin ist nicht mehr zu retten: 2 Segment\(e\) fehlen oder sind beschädigt, die Wiederherstellungsdaten reichen für 1\.$' rec.bin.001
[[ $(cd "$work/files" && ls -l --time-style=+%s.%N && md5sum -- *) == "$before" ]] && ok ||
  fail "a set beyond repair was changed"
# A set in a folder that cannot be written (-t, as for a CD) is repaired
# beside the restored file: nothing is written where it lies, so it stays
# (exit status 4), and no temporary file stays beside the restored file.
# Root writes anyway; that case is the unit tests'.
rm -f "$work/files"/*
if ((EUID != 0)); then
  mkdir -p "$work/cd"
  cp "$work/original" "$work/cd/rec.bin"
  (cd "$work/cd" && "$parcella" -b 20K rec.bin >/dev/null 2>&1) || fail "split into the read-only case's folder"
  rm "$work/cd/rec.bin" "$work/cd/rec.bin.007"
  before=$(cd "$work/cd" && ls -l --time-style=+%s.%N && md5sum -- *)
  chmod a-w "$work/cd"
  expect 4 - 'rec\.bin wurde wiederhergestellt, aber das Segment rec\.bin\.001 konnte nicht gelöscht werden' \
    -t "$work/cd" rec.bin.001
  chmod u+w "$work/cd"
  cmp -s "$work/original" "$work/files/rec.bin" && ok || fail "the read-only set did not restore rec.bin"
  [[ $(cd "$work/cd" && ls -l --time-style=+%s.%N && md5sum -- *) == "$before" ]] && ok ||
    fail "the repair wrote into the read-only folder"
  left=$(cd "$work/files" && ls -A)
  [[ $left == rec.bin ]] && ok || fail "beside the restored file: $left"
  # What it leaves is the set as it was, which the PAR2 tool still repairs.
  if command -v par2 >/dev/null; then
    (cd "$work/cd" && par2 r -q rec.bin.par2 >/dev/null 2>&1) && cat "$work/cd"/rec.bin.0?? | cmp -s - "$work/original" &&
      ok || fail "par2 does not repair the set the read-only merge left"
  fi
  rm -rf "$work/cd" "$work/files"/*
fi
cp "$work/original" "$work/files/rec.bin"
expect 0 - - -r 0 -b 20K rec.bin
compgen -G "$work/files/rec.bin*.par2" >/dev/null && fail "-r 0 wrote recovery data" || ok
# Segments too small for recovery data: the default leaves it out, a split
# that asks for it is refused and touches nothing.
expect 0 - - -b 4K rec.bin
compgen -G "$work/files/rec.bin*.par2" >/dev/null && fail "recovery data beside segments of 4 KiB" || ok
before=$(cd "$work/files" && ls -l --time-style=+%s.%N && md5sum -- *)
expect 1 - 'ist die gewählte Menge an Wiederherstellungsdaten nicht möglich: Die Segmente sind dafür zu klein' -r 1 -b 4K rec.bin
[[ $(cd "$work/files" && ls -l --time-style=+%s.%N && md5sum -- *) == "$before" ]] && ok ||
  fail "a refused split changed the files"
expect 1 - 'ungültige Anzahl' -r zwei rec.bin
rm -f "$work/files"/*

# --- a signal stops a repair ---------------------------------------------------
# Ctrl+C (SIGINT) or SIGTERM while a merge repairs a set from its recovery
# data (checking the segments, or rebuilding the lost ones): the run ends
# within a second as a stopped copy does, removes its temporary files and
# the set's lock file, and leaves the set as it was, so that a later merge
# restores the file. Twice the signal, as an impatient user sends it, ends
# it no differently. The bound on the time is a guard against a hang.
rm -rf "$work/files" && mkdir -p "$work/files"
head -c 8000000 /dev/urandom >"$work/files/big.bin"
cp "$work/files/big.bin" "$work/original"
expect 0 - - -b 128K -r 40 big.bin
rm "$work/files/big.bin"
for i in $(seq 2 41); do rm "$work/files/big.bin.$(printf %03d "$i")"; done
before=$(cd "$work/files" && ls -l --time-style=+%s.%N && md5sum -- *)
for stop in "INT rebuilding" "TERM checking" "INT rebuilding twice"; do
  read -r signal stage twice <<<"$stop"
  (cd "$work/files" && exec "$parcella" big.bin.001 2>"$work/err") &
  pid=$!
  # The lock file is there from the start; rebuilt segments go into
  # temporary files of their own.
  if [[ $stage == rebuilding ]]; then mark='~pc*r00.tmp'; else mark='~pc*l*.tmp'; fi
  for _ in $(seq 3000); do
    compgen -G "$work/files/$mark" >/dev/null && break
    sleep 0.01
  done
  kill -s "$signal" "$pid"
  sent=$(date +%s%N)
  [[ -n $twice ]] && sleep 0.05 && kill -s "$signal" "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  took=$((($(date +%s%N) - sent) / 1000000))
  expected=$((128 + $(kill -l "$signal")))
  ((status == expected)) && ok || fail "SIG$signal while $stop: exit $status, expected $expected"
  ((took < 5000)) && ok || fail "SIG$signal while $stop: ended after $took ms"
  grep -q '^parcella: abgebrochen$' "$work/err" && ok || fail "SIG$signal while $stop: $(cat "$work/err")"
  compgen -G "$work/files/~pc*" >/dev/null && fail "SIG$signal while $stop left: $(cd "$work/files" && ls -A)" || ok
  [[ $(cd "$work/files" && ls -l --time-style=+%s.%N && md5sum -- *) == "$before" ]] && ok ||
    fail "SIG$signal while $stop changed the set"
done
expect 0 - "^parcella: Diese Segmente wurden aus den Wiederherstellungsdaten neu erstellt: big\.bin\.002 .* big\.bin\.041$" big.bin.001
cmp -s "$work/original" "$work/files/big.bin" && ok || fail "the merge after the stopped repairs did not restore big.bin"
rm -rf "$work/files" && mkdir -p "$work/files"

# --- manual pages and installation ------------------------------------------------
# One page per language: English where man looks first, German where it
# looks for a German reader's translation.
# check_page PAGE SECTIONS RENDERED_WORD OPTIONS
check_page() {
  local page=$1 sections=$2 word=$3 options=$4 section option warnings text
  if [[ ! -f $page ]]; then
    fail "$page was not built"
    return
  fi
  while IFS= read -r section; do
    grep -qx "\.SH $section" "$page" && ok || fail "$page lacks the section $section"
  done < <(tr ',' '\n' <<<"$sections")
  if ! command -v groff >/dev/null; then
    fail "groff is missing"
    return
  fi
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [[ -z $warnings ]] && ok || fail "groff warns about $page: $warnings"
  text=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
  grep -q "$word" <<<"$text" && grep -qE -- '(-|−)(-|−)version' <<<"$text" && ok ||
    fail "$page does not render its words and options"
  for option in $options; do
    grep -qE -- "(-|−)(-|−)$option" <<<"$text" && ok || fail "$page does not describe --$option"
  done
}
check_page "$man_folder/man1/parcella.1" 'NAME,SYNOPSIS,DESCRIPTION,OPTIONS,SETTINGS,ENVIRONMENT,EXIT STATUS,EXAMPLES' \
  'Splits into exactly' 'size=SIZE parts=COUNT target=DIR recovery=N'
check_page "$man_folder/de/man1/parcella.1" 'NAME,BESCHREIBUNG,OPTIONEN,EINSTELLUNGEN,UMGEBUNG,EXIT-STATUS,BEISPIELE' \
  'Größe' 'size=GRÖSSE parts=ANZAHL target=ORDNER recovery=N'
# Each page quotes the program's messages in its own language.
grep -q 'A file cannot be split into more than 99 segments' "$man_folder/man1/parcella.1" && ok ||
  fail "the English manual page does not quote the English refusal"
LC_ALL=C grep -q '[^[:print:][:space:]]' "$man_folder/man1/parcella.1" && fail "the English manual page is not ASCII" || ok

prefix=$work/prefix
pages=(share/man/man1/parcella.1 share/man/de/man1/parcella.1)
if cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  [[ -x $prefix/bin/parcella ]] && ok || fail "no bin/parcella under the prefix"
  cmp -s "$man_folder/man1/parcella.1" "$prefix/${pages[0]}" && ok || fail "no ${pages[0]} under the prefix"
  cmp -s "$man_folder/de/man1/parcella.1" "$prefix/${pages[1]}" && ok || fail "no ${pages[1]} under the prefix"
  [[ $("$prefix/bin/parcella" --version) == "$("$parcella" --version)" ]] && ok || fail "the installed program differs"
  extra=$(cd "$prefix" && find . -type f ! -path ./bin/parcella ! -path "./${pages[0]}" ! -path "./${pages[1]}")
  [[ -z $extra ]] && ok || fail "cmake --install put more there: $extra"
  # man finds the page of the reader's language where the pages were put,
  # searched as a folder of the user's manual path (-M would skip the
  # translations). It picks a translation only for a locale the system
  # has, so German is looked up only where there is a German locale.
  if ! command -v man >/dev/null; then
    echo "SKIP: man finds each language's page (no man here)"
  else
    shows() { # shows LOCALE PATTERN
      env -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE $1 MANPATH="$prefix/share/man" MANWIDTH=80 \
        MAN_DISABLE_SECCOMP=1 man -P cat parcella 2>"$work/man.err" | grep -q "$2" && ok ||
        fail "man parcella under $1 does not show /$2/: $(cat "$work/man.err")"
    }
    shows LANG=C 'split files into numbered segments'
    shows LANG=en_US.UTF-8 'split files into numbered segments'
    if locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
      shows LANG=de_DE.UTF-8 'Dateien in nummerierte Segmente teilen'
    else
      echo "SKIP: man finds the German page (no German locale here)"
    fi
  fi
else
  fail "cmake --install failed: $(cat "$work/install.log")"
fi

echo "$passed passed, $failed failed"
((failed == 0))
