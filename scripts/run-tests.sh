#!/usr/bin/env bash
# Checks the floors of src/, builds everything and runs the whole test suite: the normal build, the
# portable build (the filter's tests with the plain C++ paths in place of the
# SSE2 ones), the sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer), and the fuzz target's replay of its corpus.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
mrxt_install_deps clang libclang-rt-14-dev
jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# The count of tests a ctest run passed, from its closing line.
passed_in() { sed -n 's/.* tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$1" | tail -n1; }

echo "== layers of src/"
bash "$top/scripts/check-layers.sh"
echo "== headers of cli/"
bash "$top/scripts/check-cli-headers.sh"

echo "== build and test"
# The test builds count the bytes each shortcut takes (the benchmarks measure
# in a build of their own, bench/compare's, without the counts).
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMRXT_WERROR=ON -DMRXT_BUILD_TESTS=ON -DMRXT_BUILD_CLI=ON -DMRXT_BUILD_BENCH=ON \
    -DMRXT_COUNT_SHORTCUTS=ON >/dev/null
ninja -C "$top/build"
(cd "$top/build" && ctest --output-on-failure -j"$jobs" --timeout 600) | tee "$logs/build"
summary="build: $(passed_in "$logs/build") tests"
total=$(passed_in "$logs/build")

echo "== Python package: pip install into a virtual environment, pytest"
bash "$top/scripts/test-python.sh" | tee "$logs/python"
python_passed=$(sed -n 's/^\([0-9]*\) passed.*/\1/p' "$logs/python" | tail -n1)
summary="$summary; Python package: ${python_passed:-0} tests"
total=$((total + ${python_passed:-0}))

echo "== portable build: the filter's tests without the SSE2 paths"
# The filter's own suite holds the golden documents, the fuzz corpus's
# replay and the comparisons of every shortcut with the byte-by-byte path:
# what the plain loops must keep. The other suites do not reach them.
cmake -S "$top" -B "$top/build-portable" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMRXT_WERROR=ON \
    -DMRXT_PORTABLE=ON -DMRXT_BUILD_TESTS=ON -DMRXT_BUILD_CLI=OFF -DMRXT_BUILD_BENCH=OFF >/dev/null
ninja -C "$top/build-portable" mrxt_tests
(cd "$top/build-portable" && ctest -L filter --output-on-failure -j"$jobs" --timeout 600) | tee "$logs/portable"
summary="$summary; portable build: $(passed_in "$logs/portable") tests"
total=$((total + $(passed_in "$logs/portable")))

if [ "${MRXT_SKIP_SANITIZERS:-0}" != 1 ]; then
    echo "== sanitizer build and test"
    cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMRXT_WERROR=ON \
        -DMRXT_SANITIZE=address,undefined -DMRXT_BUILD_TESTS=ON -DMRXT_BUILD_CLI=ON -DMRXT_BUILD_BENCH=OFF \
        -DMRXT_COUNT_SHORTCUTS=ON >/dev/null
    ninja -C "$top/build-asan"
    (cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs" --timeout 900) |
        tee "$logs/asan"
    summary="$summary; sanitizer build: $(passed_in "$logs/asan") tests"
    total=$((total + $(passed_in "$logs/asan")))
fi

if [ -f "$top/fuzz/CMakeLists.txt" ] && [ "${MRXT_SKIP_FUZZ:-0}" != 1 ]; then
    echo "== fuzz target: corpus replay and a short smoke run"
    CXX=clang++ CC=clang cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMRXT_BUILD_FUZZ=ON -DMRXT_BUILD_TESTS=OFF -DMRXT_BUILD_CLI=OFF >/dev/null
    ninja -C "$top/build-fuzz"
    bash "$top/fuzz/replay.sh" "$top/build-fuzz" | tee "$logs/fuzz"
    targets=$(grep -c '^replaying ' "$logs/fuzz" || true)
    inputs=$(grep '^replaying ' "$logs/fuzz" | grep -o '[0-9][0-9]*' | awk '{ n += $1 } END { print n + 0 }')
    summary="$summary; fuzz: $targets targets replayed $inputs inputs and ran their smoke runs without a crash"
fi

# The last lines tell what passed: each suite with its count, then the count
# of tests in the form CI reads.
echo "== passed: $summary"
echo "tests: $total passed, 0 failed"
