#!/usr/bin/env bash
# Installs what building and testing Parcella needs, and only what is
# missing: a machine that has everything is done in well under a second.
set -euo pipefail

packages=(
  cmake make g++                          # native build
  googletest libgtest-dev                 # unit tests (sources for the cross build too)
  libsimpleini-dev                        # INI reader, header only
  g++-mingw-w64-x86-64-posix mingw-w64-tools   # Windows build
  wine wine64                             # running the Windows build
  xvfb xdotool imagemagick                # a display for it, screenshots
  locales                                 # de_DE.UTF-8: code page 850 under Wine
  python3 openssl ca-certificates         # the update check's local https server and its test CA
  python3-xlib                            # an X drag source that drops files onto the window
  libssl-dev                              # SHA-256 of the native build (libcrypto)
  fp-utils                                # chmcmd, compiles the help file
  util-linux mount passwd coreutils diffutils   # runuser, mount, useradd, timeout, cmp
  bsdutils groff-base                     # script (a terminal for the Linux program's tests), man page check
  strace                                  # slows the Linux program's copy down for a test
  par2                                    # par2cmdline: the PAR2 tool the recovery files must work with (tests, bench/par2.sh)
)

# One dpkg-query for all of them; a package it does not know is missing too.
declare -A installed=()
while read -r name state; do
  [[ $state == "install ok installed" ]] && installed[${name%%:*}]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
  [[ -n ${installed[$package]:-} ]] || missing+=("$package")
done

# German for the program's own texts and code page 850; English for the
# about dialog's English texts and "." as the decimal separator.
locales=(de_DE en_US)
missing_locales() {
  local have name
  have=$(locale -a 2>/dev/null)
  for name in "${locales[@]}"; do
    grep -qiE "^$name\.utf-?8\$" <<<"$have" || echo "$name"
  done
}
have_locale() { [[ -z $(missing_locales) ]]; }

if ((${#missing[@]} == 0)) && have_locale; then
  exit 0
fi

if ((EUID != 0)); then
  if ((${#missing[@]})); then
    echo "setup: missing packages: ${missing[*]}" >&2
    echo "setup: install them as root: apt-get install ${missing[*]}" >&2
  fi
  for name in $(missing_locales); do
    echo "setup: the locale $name.UTF-8 is missing; as root: localedef -i $name -f UTF-8 $name.UTF-8" >&2
  done
  exit 1
fi

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
fi

for name in $(missing_locales); do
  echo "setup: generating the locale $name.UTF-8"
  localedef -i "$name" -f UTF-8 "$name.UTF-8"
done
