#!/usr/bin/env bash
# Builds the three presets and runs every test tier:
#   a. native unit tests (ctest), plain and with sanitizers;
#   b. the unit tests cross-compiled for Windows, under Wine;
#   c. end-to-end tests of the real Parcella.exe under Wine and Xvfb
#      (tests/e2e/*.sh).
# Every tier runs even when an earlier one failed; a summary follows and
# the exit status is non-zero when anything failed.
#
# Run as root, the tiers run as the unprivileged user parcella-test
# (created when missing): root may write to read-only files, a Windows
# user may not. The build stays root's. Everything a run needs goes into
# one scratch folder of that user, which is removed however the run ends,
# together with the X server, the wineserver, a small full file system and
# a read-only one.
#
# Run as root, it also makes a certificate authority for this run alone and
# adds it to the system's trust store, so that the program's update check
# reaches a local https server under a name Wine accepts (localhost). The
# authority's key is thrown away once the server's certificate is signed;
# the authority leaves the trust store again however the run ends.
#
# Options, from the environment:
#   E2E_ONLY="about install"   only the Windows build and these end-to-end
#                              suites (tests/e2e/NAME.sh); no unit tiers
#   PARCELLA_WINDOWS_BUILD=DIR the Windows build in DIR (configured from the
#                              windows preset) instead of build/windows
set -uo pipefail
unset WINEPREFIX MAKEFLAGS MAKELEVEL MFLAGS
cd "$(dirname "$0")/.."
repo=$PWD
source scripts/lib.sh

summary=()
failures=0
report() { # report NAME STATUS [DETAIL]
  summary+=("$(printf '  %-20s %-8s %s' "$1" "$2" "${3:-}")")
  [[ $2 == FAILED ]] && failures=$((failures + 1))
  return 0
}
print_summary() {
  echo
  echo "== summary"
  printf '%s\n' "${summary[@]}"
}

# --- builds -----------------------------------------------------------------

e2e_only=${E2E_ONLY:-}
windows_build=${PARCELLA_WINDOWS_BUILD:-$repo/build/windows}
[[ $windows_build == /* ]] || windows_build=$repo/$windows_build
windows_exe=$windows_build/Parcella.exe
# What the end-to-end tests need of the Windows build: the program, the
# driver and the release files.
e2e_targets=(Parcella parcella_e2e_driver parcella_release)
build_windows() { # build_windows [TARGET...]
  if [[ -z ${PARCELLA_WINDOWS_BUILD:-} ]] && (($# == 0)); then
    scripts/build.sh windows
    return
  fi
  local targets=()
  (($#)) && targets=(--target "$@")
  echo "== build windows in $windows_build"
  cmake --preset windows -B "$windows_build" >/dev/null &&
    cmake --build "$windows_build" -j2 "${targets[@]}"
}
build_preset() {
  if [[ $1 != windows ]]; then
    scripts/build.sh "$1"
  elif [[ -n $e2e_only ]]; then
    build_windows "${e2e_targets[@]}"
  else
    build_windows
  fi
}
declare -A built=()
presets=(native native-asan windows)
[[ -n $e2e_only ]] && presets=(windows)
for preset in "${presets[@]}"; do
  if build_preset "$preset"; then
    built[$preset]=1
    report "build $preset" ok
  else
    report "build $preset" FAILED
  fi
done
# When the program itself does not build, the Windows unit tests and the
# driver of the end-to-end tests may still.
windows_tests_built=""
if [[ -z $e2e_only ]]; then
  windows_tests_built=${built[windows]:-}
  if [[ -z $windows_tests_built ]] && build_windows parcella_tests; then
    windows_tests_built=1
  fi
fi
find_output() { # the first file of that name in the build folder
  local folder=$repo/build/$1
  [[ $1 == windows ]] && folder=$windows_build
  find "$folder" -name "$2" -type f -print -quit 2>/dev/null
}

# --- user, scratch folder, display, Wine prefix --------------------------------

if ((EUID == 0)); then
  run_user=parcella-test
  if ! id -u "$run_user" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin "$run_user"
  fi
else
  run_user=$(id -un)
fi

# make_test_ca FOLDER: a certificate authority made for this run, added to
# the system's trust store (its file name in $test_ca_anchor, for the
# cleanup), and a certificate it signed for the host name localhost:
# FOLDER/server.crt and FOLDER/server.key, which the test user can read.
# The authority's own key is gone when this returns.
make_test_ca() {
  local folder=$1 tag
  tag=$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')
  mkdir -p "$folder" && chmod 700 "$folder" || return 1
  (
    set -e
    cd "$folder"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout ca.key -out ca.crt \
      -subj "/CN=Parcella test CA $tag" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
    openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost"
    printf '%s\n' "subjectAltName=DNS:localhost" "basicConstraints=CA:FALSE" \
      "keyUsage=critical,digitalSignature,keyEncipherment" "extendedKeyUsage=serverAuth" >server.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
      -extfile server.ext -out server.crt
  ) >"$folder/openssl.log" 2>&1
  local made=$?
  rm -f -- "$folder/ca.key"
  ((made == 0)) || { cat "$folder/openssl.log" >&2; return 1; }
  test_ca_anchor=/usr/local/share/ca-certificates/parcella-test-$tag.crt
  mkdir -p /usr/local/share/ca-certificates &&
    cp "$folder/ca.crt" "$test_ca_anchor" &&
    update-ca-certificates >"$folder/update-ca-certificates.log" 2>&1 ||
    { cat "$folder/update-ca-certificates.log" >&2; return 1; }
  chown -R "$run_user:" "$folder"
}

scratch=$(mktemp -d -t parcella-test.XXXXXXXX)
test_ca_anchor=""
cleanup() {
  trap - EXIT INT TERM HUP
  wine_prefix_stop
  stop_xvfb
  if [[ -n $test_ca_anchor ]]; then
    rm -f -- "$test_ca_anchor"
    update-ca-certificates >/dev/null 2>&1 || echo "test: update-ca-certificates failed; check the trust store" >&2
    # It leaves the links to the certificate it no longer has behind.
    find /etc/ssl/certs -maxdepth 1 -type l -lname "*$(basename "$test_ca_anchor" .crt)*" -delete 2>/dev/null
  fi
  local mounted
  for mounted in full read-only; do
    if ((EUID == 0)) && mountpoint -q "$scratch/$mounted"; then
      umount "$scratch/$mounted" || umount -l "$scratch/$mounted"
    fi
  done
  rm -rf -- "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

mkdir -p "$scratch"/{home,tmp,full,read-only,stage,bin,e2e,work,artefacts,logs,x}
if ((EUID == 0)); then
  chown "$run_user:" "$scratch"
  chmod 700 "$scratch"
fi

# The test authority, in the trust store before Wine first looks there.
tls_cert="" tls_key=""
if ((EUID == 0)); then
  if make_test_ca "$scratch/tls"; then
    tls_cert=$scratch/tls/server.crt
    tls_key=$scratch/tls/server.key
    report "test CA" ok "(in the trust store for this run)"
  else
    report "test CA" FAILED "(the update check's https cases skip)"
  fi
fi

start_xvfb "$scratch/x" || exit 1
user_env=(
  "PATH=$PATH" "HOME=$scratch/home" "TMPDIR=$scratch/tmp" "USER=$run_user"
  "LOGNAME=$run_user" "WINEPREFIX=$scratch/prefix" "DISPLAY=$DISPLAY"
  "${wine_env_vars[@]}"
)
as_user() {
  if ((EUID == 0)); then
    runuser -u "$run_user" -- env -i "${user_env[@]}" "$@"
  else
    env -i "${user_env[@]}" "$@"
  fi
}
WINEPREFIX=$scratch/prefix
if ! as_user test -w "$scratch"; then
  echo "test: $run_user cannot enter $scratch; point TMPDIR at a folder every user can enter" >&2
  exit 1
fi

# A 2 MiB file system for the tests of a full disk: only root can mount one.
full_disk=""
if ((EUID == 0)); then
  if mount -t tmpfs -o "size=2m,mode=0700,uid=$(id -u "$run_user")" tmpfs "$scratch/full"; then
    full_disk=$scratch/full
  else
    echo "test: no full-disk file system (mount failed); those tests skip"
  fi
fi

# A read-only file system, as a CD or a read-only share: a file and its
# set, made by GNU split, which the tests split, verify and merge from
# there. Only root can mount one.
read_only=""
if ((EUID == 0)); then
  if mount -t tmpfs -o size=1m,mode=0755 tmpfs "$scratch/read-only" &&
    head -c 25000 /dev/urandom >"$scratch/read-only/source.bin" &&
    split -b 10240 -a 3 --numeric-suffixes=1 "$scratch/read-only/source.bin" "$scratch/read-only/source.bin." &&
    chmod 644 "$scratch/read-only"/* && mount -o remount,ro "$scratch/read-only"; then
    read_only=$scratch/read-only
  else
    echo "test: no read-only file system (mount failed); those tests skip"
  fi
fi

# ctest writes its logs and lists into the build folder, and the test user
# may not even be able to enter the checkout: give it a copy of each tree,
# with the tree's own path in the test files pointed at the copy.
stage_tree() {
  local from=$repo/build/$1 to=$scratch/stage/$1 pattern
  mkdir -p "$to"
  tar -C "$from" --exclude='*.o' --exclude='*.a' --exclude='*.d' --exclude=CMakeFiles \
    -cf - . | tar -C "$to" -xf -
  pattern=$(printf '%s' "$from" | sed 's/[][\\.*^$|]/\\&/g')
  grep -rlF --include='*.cmake' -e "$from" "$to" | xargs -r sed -i "s|$pattern|$to|g"
}
for preset in native native-asan; do
  [[ -n ${built[$preset]:-} ]] && stage_tree "$preset"
done
tests_exe=""
[[ -n $windows_tests_built ]] && tests_exe=$(find_output windows parcella_tests.exe)
[[ -n $tests_exe ]] && cp "$tests_exe" "$scratch/bin/"
if [[ -n ${built[windows]:-} && -f $windows_exe ]]; then
  cp "$windows_exe" "$scratch/bin/"
  driver=$(find_output windows parcella_e2e_driver.exe)
  [[ -n $driver ]] && cp "$driver" "$scratch/bin/"
fi
cp tests/e2e/*.sh tests/e2e/*.bash "$scratch/e2e/" 2>/dev/null
cp tests/e2e/*.py "$scratch/e2e/" 2>/dev/null
# The screenshots the window is compared with.
cp -r tests/e2e/reference "$scratch/e2e/" 2>/dev/null
# The archive and version file the update check downloads, served to the
# program by the end-to-end tests.
for release_file in parcella.zip parcella.ver; do
  [[ -f $windows_build/$release_file ]] && cp "$windows_build/$release_file" "$scratch/bin/"
done
((EUID == 0)) && chown -R "$run_user:" "$scratch"/{home,tmp,stage,bin,e2e,work,artefacts,logs}
if [[ -z ${built[windows]:-} ]]; then
  report "release archive" skipped "(windows not built)"
elif "$repo/tests/release/check_release.sh" "$windows_build"; then
  report "release archive" ok
else
  report "release archive" FAILED
fi
cd "$scratch"

# --- a. native unit tests ---------------------------------------------------

run_ctest() { # run_ctest PRESET [VAR=value...]
  local preset=$1 log=$scratch/logs/ctest-$1.log status
  shift
  if [[ -z ${built[$preset]:-} ]]; then
    report "a $preset" skipped "(not built)"
    return
  fi
  echo "== a. native unit tests ($preset)"
  as_user env "$@" ${full_disk:+PARCELLA_FULL_DISK=$full_disk} ${read_only:+PARCELLA_READ_ONLY=$read_only} \
    ctest --test-dir "$scratch/stage/$preset" --output-on-failure --timeout 1800 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  local line skipped
  line=$(grep -E 'tests passed|No tests were found' "$log" | tail -n1)
  # ctest keeps the output of passing tests to itself; skipped cases are
  # worth a word in the summary.
  skipped=$(grep -hoE '^\[  SKIPPED \] [0-9]+ tests?' "$scratch/stage/$preset"/Testing/Temporary/LastTest*.log \
    2>/dev/null | awk '{n += $4} END {if (n) print n " skipped"}')
  line+=${skipped:+; $skipped}
  cat "$scratch/stage/$preset"/Testing/Temporary/LastTest*.log >"$scratch/logs/ctest-$preset-full.log" 2>/dev/null
  if ((status == 0)); then report "a $preset" ok "$line"; else report "a $preset" FAILED "$line"; fi
  [[ -n $full_disk ]] && find "$full_disk" -mindepth 1 -delete
}
if [[ -n $e2e_only ]]; then
  report "a native" skipped "(E2E_ONLY)"
else
  run_ctest native
  run_ctest native-asan PARCELLA_SKIP_BIG=1
fi

# --- Wine ---------------------------------------------------------------------

wine_ready=""
if [[ -n $tests_exe || -f $scratch/bin/Parcella.exe ]]; then
  echo "== Wine prefix"
  if wine_prefix_init && wine_user_folder >/dev/null; then
    wine_ready=1
  else
    report "wine prefix" FAILED "(wineboot did not produce a prefix)"
  fi
fi

# --- b. Windows unit tests ------------------------------------------------------

if [[ -n $e2e_only ]]; then
  report "b windows unit" skipped "(E2E_ONLY)"
elif [[ -z $tests_exe ]]; then
  report "b windows unit" skipped "(parcella_tests.exe not built)"
elif [[ -n $wine_ready ]]; then
  echo "== b. Windows unit tests under Wine"
  full_disk_win=""
  if [[ -n $full_disk ]]; then
    full_disk_win=$(as_user timeout 60 winepath -w "$full_disk" | tr -d '\r')
  fi
  read_only_win=""
  if [[ -n $read_only ]]; then
    read_only_win=$(as_user timeout 60 winepath -w "$read_only" | tr -d '\r')
  fi
  log=$scratch/logs/windows-unit.log
  status=0
  # The version tests read the real exe's version resource.
  exe_win=""
  [[ -f $scratch/bin/Parcella.exe ]] && exe_win=$(as_user timeout 60 winepath -w "$scratch/bin/Parcella.exe" | tr -d '\r')
  as_user env ${full_disk_win:+"PARCELLA_FULL_DISK=$full_disk_win"} ${read_only_win:+"PARCELLA_READ_ONLY=$read_only_win"} \
    ${exe_win:+"PARCELLA_EXE=$exe_win"} \
    timeout 1800 wine "$scratch/bin/parcella_tests.exe" >"$log" 2>&1 || status=$?
  tr -d '\r' <"$log"
  line=$(tr -d '\r' <"$log" | grep -oE '^\[  (PASSED|FAILED|SKIPPED) *\] [0-9]+ tests?' | tr -s ' ' | paste -sd';')
  ((status == 124)) && line="timed out; $line"
  if ((status == 0)); then report "b windows unit" ok "$line"; else report "b windows unit" FAILED "(exit $status) $line"; fi
fi

# --- c. end-to-end tests --------------------------------------------------------

if [[ ! -f $scratch/bin/Parcella.exe ]]; then
  report "c end-to-end" skipped "(Parcella.exe not built)"
elif [[ -n $wine_ready ]]; then
  shopt -s nullglob
  # The update check's server certificate, when there is a test authority.
  e2e_tls=()
  [[ -n $tls_cert ]] && e2e_tls=("E2E_TLS_CERT=$tls_cert" "E2E_TLS_KEY=$tls_key")
  for script in "$scratch"/e2e/*.sh; do
    name=$(basename "$script" .sh)
    [[ -z $e2e_only || " $e2e_only " == *" $name "* ]] || continue
    log=$scratch/logs/e2e-$name.log
    echo "== c. end-to-end: $name"
    as_user mkdir -p "$scratch/work/$name"
    as_user env PARCELLA_EXE="$scratch/bin/Parcella.exe" \
      PARCELLA_DRIVER="$scratch/bin/parcella_e2e_driver.exe" \
      E2E_WORK="$scratch/work/$name" E2E_ARTEFACTS="$scratch/artefacts" \
      E2E_RELEASE="$scratch/bin" "${e2e_tls[@]}" \
      timeout 1800 bash "$script" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    line=$(grep -E '^[0-9]+ passed' "$log" | tail -n1)
    if ((status == 0)); then report "c $name" ok "$line"; else report "c $name" FAILED "(exit $status) $line"; fi
  done
fi

# --- artefacts ------------------------------------------------------------------

artefacts=$repo/build/test-artefacts
rm -rf "$artefacts"
mkdir -p "$artefacts"
cp -r "$scratch"/artefacts/. "$scratch"/logs "$artefacts"/ 2>/dev/null
report artefacts "" "build/test-artefacts (screenshots, logs)"

print_summary
if ((failures)); then
  echo "test: $failures failed or missing"
  exit 1
fi
echo "test: all passed"
