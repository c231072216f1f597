#!/usr/bin/env bash
# Installs, with apt-get, whatever the build, the tests and the demo need and
# this machine lacks.
set -euo pipefail
packages=(g++ cmake make pkg-config libncurses-dev libgtest-dev libbenchmark-dev libarchive-dev zlib1g-dev tmux unzip zip arj
  libarchive-tools gcab jlha-utils 7zip patch groff-base nomarch unar python3 chromium)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq "${missing[@]}"
