#!/usr/bin/env bash
# Checks the floors of src/, builds everything and runs the whole test suite: the normal build, the
# sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer), and the
# fuzz target's replay of its corpus.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
mrxt_install_deps clang libclang-rt-14-dev
jobs=$(nproc)

echo "== layers of src/"
bash "$top/scripts/check-layers.sh"

echo "== build and test"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMRXT_WERROR=ON -DMRXT_BUILD_TESTS=ON -DMRXT_BUILD_CLI=ON -DMRXT_BUILD_BENCH=ON >/dev/null
ninja -C "$top/build"
(cd "$top/build" && ctest --output-on-failure -j"$jobs" --timeout 600)

if [ "${MRXT_SKIP_SANITIZERS:-0}" != 1 ]; then
    echo "== sanitizer build and test"
    cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMRXT_WERROR=ON \
        -DMRXT_SANITIZE=address,undefined -DMRXT_BUILD_TESTS=ON -DMRXT_BUILD_CLI=ON -DMRXT_BUILD_BENCH=OFF >/dev/null
    ninja -C "$top/build-asan"
    (cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs" --timeout 900)
fi

if [ -f "$top/fuzz/CMakeLists.txt" ] && [ "${MRXT_SKIP_FUZZ:-0}" != 1 ]; then
    echo "== fuzz target: corpus replay and a short smoke run"
    CXX=clang++ CC=clang cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMRXT_BUILD_FUZZ=ON -DMRXT_BUILD_TESTS=OFF -DMRXT_BUILD_CLI=OFF >/dev/null
    ninja -C "$top/build-fuzz"
    bash "$top/fuzz/replay.sh" "$top/build-fuzz"
fi
