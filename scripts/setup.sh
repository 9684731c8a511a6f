#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine: the C++
# libraries from Debian's packages and the Python build tools from PyPI.
set -euo pipefail

apt_packages=(g++ libeigen3-dev libgtest-dev libgmock-dev libbenchmark-dev clang-format)
missing=()
for pkg in "${apt_packages[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
python3 -m pip install -q --disable-pip-version-check -r "$root/requirements-dev.txt"
