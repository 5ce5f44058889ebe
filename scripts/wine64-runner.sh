#!/usr/bin/env bash
# Runs 64-bit Windows programs under wine64, headless and without standard input, in a wine
# prefix of the build directory's own, so that a user's wine set-up is neither used nor changed.
# Sourced by run-windows-host-under-wine64.sh and check-same-bits.sh.

# Debian's wine64 package puts the loader in /usr/lib/wine; the wine package adds a wrapper on
# the PATH.
wine64_find() {
  command -v wine64 || { [[ -x /usr/lib/wine/wine64 ]] && echo /usr/lib/wine/wine64; } || true
}

# Usage: wine64_prepare BUILD_DIR. Installs wine64 when it is missing, exports the prefix
# BUILD_DIR/wineprefix and wine's settings, and creates the prefix when it does not exist yet,
# which takes a while (about 15 s here). Sets wine64_bin and wineserver_bin. Returns 1, with a
# message, when wine cannot be set up.
wine64_prepare() {
  local build=$1 started
  wine64_bin=$(wine64_find)
  if [[ -z $wine64_bin ]]; then
    local as_root=()
    if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi
    echo "installing wine64"
    # Waits for another apt or dpkg run to finish instead of failing on its lock.
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 \
      install -y -qq wine64 </dev/null
    wine64_bin=$(wine64_find)
    if [[ -z $wine64_bin ]]; then
      echo "wine64 was installed but no wine64 loader was found" >&2
      return 1
    fi
  fi
  wineserver_bin=$(dirname "$wine64_bin")/wineserver
  [[ -x $wineserver_bin ]] || wineserver_bin=$(command -v wineserver || echo /usr/lib/wine/wineserver)

  # No Mono or Gecko: the programs need neither, and wine would otherwise offer to download them.
  WINEPREFIX=$(cd "$build" && pwd)/wineprefix
  export WINEPREFIX
  export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY

  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "creating the wine prefix $WINEPREFIX (once per build directory)"
    started=$SECONDS
    # Without 32-bit wine, wineboot reports that it cannot start syswow64\rundll32.exe: harmless.
    if ! timeout 300 "$wine64_bin" wineboot --init >"$build/wineboot.log" 2>&1 </dev/null; then
      wine64_stop
      cat "$build/wineboot.log" >&2
      rm -rf "$WINEPREFIX"
      echo "wineboot could not create the wine prefix (log above)" >&2
      return 1
    fi
    echo "wine prefix ready in $((SECONDS - started)) s"
  fi
}

# Ends every wine process of this prefix (and only those) when wine hangs.
wine64_stop() { "$wineserver_bin" -k 2>/dev/null || true; }

# The Windows form of an absolute path: the fresh prefix maps drive Z: to /.
wine64_path() { echo "Z:${1//\//\\}"; }

# Usage: wine64_run SECONDS PROGRAM [ARGUMENTS...], after wine64_prepare. Prints the program's
# output, standard error included, without carriage returns, and returns wine's exit status, or
# 124 when the program did not finish in time and wine was stopped. Waits for wineserver, which
# lingers a few seconds after the last program, so that nothing is left running. Wine can exit 0
# after failing to start a program: judge by the program's own output.
wine64_run() {
  local seconds=$1 output status=0
  shift
  output=$(timeout "$seconds" "$wine64_bin" "$@" 2>&1 </dev/null) || status=$?
  printf '%s\n' "${output//$'\r'/}"
  if ((status == 124)); then wine64_stop; fi
  timeout 30 "$wineserver_bin" -w || wine64_stop
  return "$status"
}
