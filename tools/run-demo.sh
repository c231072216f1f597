#!/usr/bin/env bash
# Builds the tool, creates the demo board in a fresh directory and starts the
# tool on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
board=$(mktemp -d /tmp/rezevori-demo.XXXXXX)
bash tools/make-demo-board.sh "$board"
binary=$PWD/build/rezevori
cd "$board"
REZEVORI_DRIVES="C=$board" "$binary" || status=$?
echo "The demo board stays in $board (listings and their backups under FILES/)."
exit "${status:-0}"
