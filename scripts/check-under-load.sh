#!/usr/bin/env bash
# Runs the tests labelled "threads" (those that use threads, a clock or signals) on a starved
# processor, so that a test that leans on timing fails here rather than on a busy CI machine:
# pinned to one core beside four busy loops pinned there too, at nice 10, each test repeated
# until it fails, N times at most. Ends the loops it started, however it ends.
#
# Usage: scripts/check-under-load.sh [BUILD_DIR [N [REGEX]]]   (defaults: build, 50, every test)
# REGEX narrows the run to the labelled tests whose names match it (ctest -R), to chase one test.
# The build must have the tests (scripts/test.sh's release build does). Takes a while: every
# test runs N times on a fifth of one core.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
repeats=${2:-50}
only=()
[[ -n ${3:-} ]] && only=(-R "$3")
if [[ ! -f $build/CTestTestfile.cmake ]]; then
  echo "no tests in $build: build with -DOSCNET_BUILD_TESTS=ON first (scripts/test.sh does)" >&2
  exit 2
fi
if ! [[ $repeats =~ ^[1-9][0-9]*$ ]]; then
  echo "N must be a whole number of at least 1, not '$repeats'" >&2
  exit 2
fi
command -v taskset >/dev/null || {
  echo "taskset is missing (Debian: util-linux)" >&2
  exit 2
}

# The first core this process may use: the loops and the tests share it.
core=$(taskset -cp $$ | sed -E 's/.*: *//; s/[-,].*//')

loops=()
end_loops() {
  if ((${#loops[@]} > 0)); then
    kill "${loops[@]}" 2>/dev/null || true
    wait "${loops[@]}" 2>/dev/null || true
  fi
}
trap end_loops EXIT
trap 'exit 130' INT TERM

for _ in 1 2 3 4; do
  taskset -c "$core" bash -c 'while :; do :; done' &
  loops+=($!)
done
echo "four busy loops on core $core; the tests labelled threads run there at nice 10," \
  "each up to $repeats times"
status=0
taskset -c "$core" nice -n 10 ctest --test-dir "$build" -L threads "${only[@]}" \
  --output-on-failure --no-tests=error --repeat "until-fail:$repeats" || status=$?
if ((status == 0)); then
  echo "check under load: every test labelled threads passed $repeats times"
else
  echo "check under load: a test labelled threads failed (see above)" >&2
fi
exit "$status"
