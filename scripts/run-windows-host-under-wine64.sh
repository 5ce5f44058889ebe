#!/usr/bin/env bash
# Cross-builds and checks the 64-bit Windows DLL and host (scripts/check-windows-dll.sh x86_64),
# installs 64-bit wine when it is missing, and runs the host on the DLL under wine64.
# Needs no display and no standard input. The first run creates a wine prefix in the build
# directory, which takes a while (about 15 s here); later runs take a few seconds.
# Success is the host's own last line: wine can exit 0 after failing to start a program.
# Usage: scripts/run-windows-host-under-wine64.sh [BUILD_DIR]   (default: build-mingw64)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-mingw64}

fail() {
  echo "run-windows-host-under-wine64: FAILED: $*" >&2
  exit 1
}

bash scripts/check-windows-dll.sh x86_64 "$build"

source scripts/wine64-runner.sh
wine64_prepare "$build" || fail "wine64 could not be set up"

dll=$(<"$build/tests/oscnet_dll_path.txt")
host=$build/tests/oscnet_windows_host.exe

status=0
output=$(wine64_run 120 "$host" "$(wine64_path "$dll")") || status=$?
printf '%s\n' "$output"
if ((status == 124)); then
  fail "the Windows host did not finish within 120 s under wine64"
fi
if ! grep -q "^windows host: all checks passed" <<<"$output"; then
  fail "no success line from the Windows host (wine64 exit status $status)"
fi
echo "run-windows-host-under-wine64: the Windows host passed under wine64"
