#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
common=(-G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
        -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS=-O1 -g" -DKAVEL_WERROR=ON)

# ThreadSanitizer: the tests that read from several threads at once.
cmake -S . -B build/tsan "${common[@]}" -DKAVEL_SANITIZE=thread -DKAVEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target kavel_thread_tests
(cd build/tsan && ctest -j "$jobs" --output-on-failure --timeout 600 --label-regex threads)

# AddressSanitizer + UndefinedBehaviorSanitizer: every test, the fuzz corpora included.
cmake -S . -B build/asan "${common[@]}" -DKAVEL_SANITIZE=address -DKAVEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/asan -j "$jobs"
(cd build/asan && ctest -j "$jobs" --output-on-failure --timeout 600)
