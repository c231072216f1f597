#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test (the end-to-end tests drive the real binary in tmux); then
# runs them again on the build a sysop installs, where the libraries loaded
# at run time meet memory that is reused at once, as the sanitizers' never is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
# The tests read screens and diffs as UTF-8; those about other locales set
# their own.
export LC_ALL=C.UTF-8
cmake -S . -B build-test -DREZEVORI_TESTS=ON -DREZEVORI_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-test -j"$(nproc)"
(cd build-test && ctest --output-on-failure -j"$(nproc)" --timeout 600)
cmake -S . -B build-plain -DREZEVORI_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-plain -j"$(nproc)"
(cd build-plain && ctest --output-on-failure -j"$(nproc)" --timeout 600)
