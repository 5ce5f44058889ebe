#!/usr/bin/env bash
# Installs the Debian packages that building and testing oscnet need; with --build-only, just
# what the library and oscnet-train need. Does nothing when they are all present, so it is safe
# to run before every build.
set -euo pipefail

packages=(cmake make g++ libeigen3-dev)
if [[ ${1:-} != --build-only ]]; then
  packages+=(libgtest-dev clang-format)
  # The benchmarks, built with the project, and the library they compare with.
  packages+=(libbenchmark-dev libfann-dev)
  # The install check, and the two Windows DLLs' cross-builds, the 64-bit one run under wine64.
  packages+=(pkgconf file g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 wine64)
  # The 32-bit x86 and aarch64 Linux cross-builds. Debian's cross compilers, unlike g++-multilib
  # (which conflicts with every one of them), install side by side. 32-bit programs run natively
  # or under qemu-i386 on the 32-bit C and C++ libraries; aarch64 ones under qemu-aarch64.
  packages+=(g++-i686-linux-gnu libc6-i386 lib32stdc++6 lib32gcc-s1)
  packages+=(g++-aarch64-linux-gnu qemu-user)
  # The Python package, installed with pip into fresh virtual environments: Debian's python with
  # venv, pip, setuptools, wheel (pip's build step needs it) and numpy.
  packages+=(python3 python3-venv python3-pip python3-setuptools python3-wheel python3-numpy)
  # oscnet.sklearn's tests: scikit-learn (its check_estimator, pipelines and searches) and pandas
  # (feature names from a DataFrame). The package itself needs neither.
  packages+=(python3-sklearn python3-pandas)
  # The README's C# quick start, compiled with mcs and run with mono.
  packages+=(mono-devel)
  # Fuzzing (Clang and its libFuzzer runtime) and the memory check of the C hosts.
  packages+=(clang-14 libclang-rt-14-dev valgrind)
fi

# Installs those of the given packages that are missing.
install_missing() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  ((${#missing[@]} > 0)) || return 0
  local as_root=()
  if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Waits for another apt or dpkg run on the machine to finish instead of failing on its lock.
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends \
    "${missing[@]}" </dev/null
}

install_missing "${packages[@]}"
