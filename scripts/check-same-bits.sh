#!/usr/bin/env bash
# Runs the same seeded handle networks (tests/host/same_bits_host.c) on five targets and compares
# the digests of all their weights, losses and predictions, which must be equal:
#   x86-64 at the widest instruction set the processor has, and held to the baseline
#   (OSCNET_CPU=baseline); 32-bit x86, natively or under qemu-i386 as scripts/i686-runner.sh
#   decides; Windows x64 under wine64; aarch64 under qemu-aarch64.
# Reuses the build directories that scripts/test.sh's earlier stages leave (build, build-i686,
# build-mingw64), building only the host there, and configures any that is missing; builds
# build-aarch64 itself, with the library and the host alone.
# Usage: scripts/check-same-bits.sh [--report]
#   --report   digests that differ are reported, with the cases that differ, and the exit status
#              stays 0 (for looking into a difference).
#   By default they fail the check. A target that cannot be built or run fails it either way.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "check-same-bits: FAILED: $*" >&2
  exit 1
}

mode=gate
case ${1:-} in
  "") ;;
  --report) mode=report ;;
  *) fail "unknown argument '$1'; usage: scripts/check-same-bits.sh [--report]" ;;
esac
(($# <= 1)) || fail "too many arguments; usage: scripts/check-same-bits.sh [--report]"

for tool in i686-linux-gnu-g++ aarch64-linux-gnu-g++ x86_64-w64-mingw32-g++-win32 qemu-aarch64; do
  command -v "$tool" >/dev/null || fail "$tool not found: run scripts/install-deps.sh"
done
jobs=$(nproc)
# Only the baseline run sets it: every other target runs at its widest.
unset OSCNET_CPU

# Usage: build_host DIR TOOLCHAIN_OR_EMPTY [CMAKE_ARGUMENTS...]. Configures DIR with the
# arguments when it has no cache yet, refuses a build whose options would change the numbers,
# and builds the library and the host.
build_host() {
  local dir=$1 toolchain=() cache option
  if [[ -n $2 ]]; then toolchain=(--toolchain "$2"); fi
  shift 2
  if [[ ! -f $dir/CMakeCache.txt ]]; then
    echo "configuring $dir"
    cmake -S . -B "$dir" --no-warn-unused-cli "${toolchain[@]}" \
      -DCMAKE_BUILD_TYPE=Release -DOSCNET_BUILD_TESTS=ON -DOSCNET_BUILD_UNIT_TESTS=OFF \
      -DOSCNET_BUILD_EXAMPLES=OFF -DOSCNET_BUILD_TRAINER=OFF -DOSCNET_BUILD_BENCHMARKS=OFF \
      "$@" >/dev/null
  fi
  cache=$(<"$dir/CMakeCache.txt")
  for option in CMAKE_BUILD_TYPE:STRING=Release OSCNET_BUILD_TESTS:BOOL=ON \
    OSCNET_SANITIZE:BOOL=OFF OSCNET_TSAN:BOOL=OFF; do
    grep -qx "$option" <<<"$cache" ||
      fail "$dir is not configured with $option; the comparison needs a plain release build" \
        "with the tests on (remove $dir to let this script configure it)"
  done
  cmake --build "$dir" --parallel "$jobs" --target oscnet oscnet_same_bits_host
}

# Usage: expect_format FILE WORDS: fails unless `file` describes FILE with WORDS, so that a build
# directory configured for another target is not compared as this one.
expect_format() {
  grep -q "$2" <<<"$(file -L "$1")" || fail "$1 is not $2: $(file -L "$1")"
}

build_host build ""
expect_format build/tests/oscnet_same_bits_host "ELF 64-bit LSB .*x86-64"
build_host build-i686 cmake/toolchains/linux-i686.cmake
expect_format build-i686/tests/oscnet_same_bits_host "ELF 32-bit LSB .*Intel 80386"
build_host build-mingw64 cmake/toolchains/mingw-x86_64.cmake
expect_format build-mingw64/tests/oscnet_same_bits_host.exe "PE32+ executable .*x86-64"
aarch64_root=/usr/aarch64-linux-gnu
build_host build-aarch64 cmake/toolchains/linux-aarch64.cmake \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-aarch64;-L;$aarch64_root"
expect_format build-aarch64/tests/oscnet_same_bits_host "ELF 64-bit LSB .*ARM aarch64"

source scripts/i686-runner.sh
i686_mode=$(i686_run_mode) || fail "cannot tell how to run 32-bit x86 programs"
i686_run=()
if [[ $i686_mode == qemu ]]; then
  i686_emulator=$(i686_emulator_list) || fail "32-bit x86 programs cannot run here"
  IFS=';' read -ra i686_run <<<"$i686_emulator"
fi

source scripts/wine64-runner.sh
wine64_prepare build-mingw64 || fail "wine64 could not be set up"
mingw_dll=$(<build-mingw64/tests/oscnet_dll_path.txt)

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
targets=()

# Usage: run_target NAME COMMAND...: runs the host with --verbose, keeps its output, and fails
# when it exits with an error or prints no digest.
run_target() {
  local name=$1 status=0 file
  shift
  file=$out/${#targets[@]}
  targets+=("$name")
  "$@" --verbose >"$file" 2>"$file.err" </dev/null || status=$?
  if ((status != 0)) || ! grep -q '^digest [0-9a-f]\{16\} ' "$file"; then
    cat "$file" "$file.err" >&2
    fail "the host on $name exited with status $status without a digest"
  fi
}

# A run that hangs is stopped after ten minutes; the host takes under a second even emulated.
run_target "x86-64, widest" timeout 600 build/tests/oscnet_same_bits_host
run_target "x86-64, baseline" timeout 600 env OSCNET_CPU=baseline build/tests/oscnet_same_bits_host
run_target "i686, $i686_mode" timeout 600 "${i686_run[@]}" build-i686/tests/oscnet_same_bits_host
# wine64 finds oscnet.dll through WINEPATH. Its exit status says little, the digest line does.
export WINEPATH
WINEPATH=$(wine64_path "$(dirname "$mingw_dll")")
run_target "windows x64, wine64" wine64_run 600 build-mingw64/tests/oscnet_same_bits_host.exe
unset WINEPATH
run_target "aarch64, qemu-aarch64" timeout 600 qemu-aarch64 -L "$aarch64_root" \
  build-aarch64/tests/oscnet_same_bits_host

# The digest of every target, and the distinct digests.
declare -A seen=()
for i in "${!targets[@]}"; do
  digest=$(awk '$1 == "digest" {print $2}' "$out/$i")
  printf '%-24s %s\n' "${targets[i]}" "$digest"
  seen[$digest]=1
done
if ((${#seen[@]} == 1)); then
  echo "check-same-bits: the ${#targets[@]} targets gave the same digest"
  exit 0
fi

# Each case that differs, with the targets grouped by the digest they gave.
echo "cases that differ:"
while read -r name; do
  declare -A groups=()
  order=()
  for i in "${!targets[@]}"; do
    digest=$(awk -v name="$name" '$1 == "case" && $2 == name {print $3}' "$out/$i")
    digest=${digest:-none}
    [[ -n ${groups[$digest]:-} ]] || order+=("$digest")
    groups[$digest]="${groups[$digest]:+${groups[$digest]}; }${targets[i]}"
  done
  if ((${#order[@]} > 1)); then
    echo "  $name"
    for digest in "${order[@]}"; do echo "    $digest  ${groups[$digest]}"; done
  fi
  unset groups
done < <(awk '$1 == "case" {print $2}' "$out/0")

if [[ $mode == report ]]; then
  echo "check-same-bits: the targets gave ${#seen[@]} different digests (reported only: --report)"
  exit 0
fi
fail "the targets gave ${#seen[@]} different digests"
