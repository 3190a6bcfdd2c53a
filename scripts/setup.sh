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
  fp-utils                                # chmcmd, compiles the help file
  util-linux mount passwd coreutils diffutils   # runuser, mount, useradd, timeout, cmp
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

have_locale() { locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; }

if ((${#missing[@]} == 0)) && have_locale; then
  exit 0
fi

if ((EUID != 0)); then
  if ((${#missing[@]})); then
    echo "setup: missing packages: ${missing[*]}" >&2
    echo "setup: install them as root: apt-get install ${missing[*]}" >&2
  fi
  if ! have_locale; then
    echo "setup: the locale de_DE.UTF-8 is missing; as root: localedef -i de_DE -f UTF-8 de_DE.UTF-8" >&2
  fi
  exit 1
fi

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
fi

if ! have_locale; then
  echo "setup: generating the locale de_DE.UTF-8"
  localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
