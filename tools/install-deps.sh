#!/usr/bin/env bash
# Installs the Debian 12 packages the build and its tools need, make among
# them, so a minimal image with apt alone can run it first:
#   tools/install-deps.sh [--optional PACKAGE...]
# Only root installs; anyone else gets the list of what is missing and, for
# required packages, a failure. Optional packages (the peers some benchmarks
# compare against) are installed when root can; when they cannot be, a line
# says so and the script still succeeds.
set -euo pipefail

required=(make g++ clang libclang-rt-14-dev cmake ninja-build libgtest-dev libgmock-dev
          libbenchmark-dev libssl-dev openssl libsqlite3-dev zlib1g-dev python3
          rapidjson-dev libpugixml-dev libcurl4-openssl-dev chromium libpoco-dev
          clang-format-14 lld)
# clang-format-14 (binary clang-format-14) is pinned: tools/check-format.sh
# runs exactly it, since other versions format some lines otherwise.
# The browser tests' runner: Debian's node and npm unless some are there.
command -v node >/dev/null || required+=(nodejs)
command -v npm >/dev/null || required+=(npm)
optional=()
if [ $# -gt 0 ]; then
  if [ "$1" != "--optional" ]; then
    echo "usage: $0 [--optional PACKAGE...]" >&2
    exit 2
  fi
  shift
  optional=("$@")
fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing_required=()
for p in "${required[@]}"; do
  installed "$p" || missing_required+=("$p")
done
missing_optional=()
for p in "${optional[@]}"; do
  installed "$p" || missing_optional+=("$p")
done
[ ${#missing_required[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0

can_install=no
[ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null && can_install=yes

# A fresh image has no package lists: read them once, before the first install.
updated=no
apt_install() {
  if [ $updated = no ]; then
    apt-get update -qq || return 1
    updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"
}

if [ ${#missing_required[@]} -gt 0 ]; then
  if [ $can_install = no ]; then
    echo "Missing packages (install them as root): ${missing_required[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing_required[*]}"
  apt_install "${missing_required[@]}"
fi

for p in "${missing_optional[@]}"; do
  if [ $can_install = no ]; then
    echo "Optional package $p is not installed (root can install it); what needs it is skipped"
    continue
  fi
  echo "Installing optional package: $p"
  if ! apt_install "$p"; then
    echo "Optional package $p could not be installed; what needs it is skipped"
  fi
done
exit 0
