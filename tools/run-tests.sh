#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test (the end-to-end tests drive the real binary in tmux).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build-test -DREZEVORI_TESTS=ON -DREZEVORI_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-test -j"$(nproc)"
cd build-test
# The tests read screens and diffs as UTF-8; those about other locales set
# their own.
export LC_ALL=C.UTF-8
ctest --output-on-failure -j"$(nproc)" --timeout 600
