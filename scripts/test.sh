#!/usr/bin/env bash
# Installs what is missing, builds the Release tree whole and the sanitizer configuration, and runs
# every test and every benchmark once.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
# The clang tree's test programs share precompiled standard and GoogleTest headers; ccache caches
# what uses them only when told that their macros and timestamps are not its concern.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# The Release tree the README hands a user, built whole: the two programs, every test and benchmark
# linked with GCC at -O3, and each library linked whole on its own, so that a library calling one it
# does not declare fails here whatever a program's link line happens to put after it. Its tests and
# benchmarks run in the sanitizer tree below.
source scripts/release_tree.sh
configure_release_tree
cmake --build build/release -j "$jobs"

# Line tables are all a sanitizer report needs; full debug information made the two builds
# several times larger and filled small disks. The two trees link some 450 programs, each with the
# sanitizer runtime: lld links them in about a third of the processor time of the system linker.
# The Release tree keeps the system linker, which also fails a link line in the wrong order.
common=(-G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
        -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS=-O1 -g1 -pipe" "-DCMAKE_CXX_FLAGS_DEBUG=-g1"
        "-DCMAKE_C_FLAGS_DEBUG=-g1" -DKAVEL_WERROR=ON -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)

# ThreadSanitizer: the tests that read from several threads at once, and the link checks of this
# third tree, since its libraries are built anyway.
cmake -S . -B build/tsan "${common[@]}" -DKAVEL_SANITIZE=thread -DKAVEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target kavel_thread_tests kavel_link_checks
(cd build/tsan && ctest -j "$jobs" --output-on-failure --timeout 600 --label-regex threads)

# AddressSanitizer + UndefinedBehaviorSanitizer: every test, the fuzz corpora included, and the
# benchmark programs. Built with clang, which compiles the instrumented test sources in about half
# GCC's time; the thread tree above keeps GCC, so the game's libraries build with warnings as errors
# under both compilers, and the Release tree uses GCC.
# A tree configured with GCC by an earlier test command starts afresh: on a change of compiler CMake
# empties its cache and would drop the sanitizer setting with it.
if [ -f build/asan/CMakeCache.txt ] && ! grep -Eq '^CMAKE_CXX_COMPILER:[A-Z]+=.*clang\+\+$' build/asan/CMakeCache.txt; then
  rm -rf build/asan
fi
cmake -S . -B build/asan "${common[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DKAVEL_SANITIZE=address -DKAVEL_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build/asan -j "$jobs"

# Benchmark smoke run: every bench_* program of the sanitizer tree once with KAVEL_BENCH_SMOKE=1,
# one short pass per case with the largest inputs at a small size of their shape
# (perf/bench_runs.h), so that a benchmark that crashes, reports an error, or reaches undefined
# behaviour or a memory error fails the run within seconds a program. Then every case that the
# smoke run reaches only at a small size, or not at all, runs alone once at the plain run's size
# (KAVEL_BENCH_SMOKE=full): the 100,000-actor worlds, the token-limit level on the largest map, the
# largest decode shapes and the hostile content shapes, so that a fault reached only at those sizes
# fails the run too. The Release tree's builds of the same sources are not run again: the
# sanitizers see all that a plain run would, and more. Timings mean nothing here and are not judged.
smoke() {
  local bench=$1 case=$2 log
  # A hang (a window waiting for a key, a lost display) fails instead of stopping CI; a case at
  # full size runs a few minutes on a busy machine.
  local setting=1 limit=600 args=(--benchmark_min_time=0.000001)
  if [ -n "$case" ]; then
    setting=full
    limit=1800
    args+=("--benchmark_filter=^$(printf '%s' "$case" | sed 's/[][\\.*^$+?(){}|]/\\&/g')\$")
  fi
  local run=(timeout "$limit" env KAVEL_BENCH_SMOKE="$setting" "$bench")
  log=$(mktemp)
  # The drawing benchmarks need a display of their own, as the drawing tests do.
  case "$bench" in
    */bench_render_*|*/bench_app_*)
      run=(timeout "$limit" env KAVEL_BENCH_SMOKE="$setting" ASAN_OPTIONS=detect_leaks=0
           sh tests/render/with_display.sh "$bench") ;;
    # It starts an X server of its own; the GL driver is unloaded still holding memory.
    */bench_import_first_run_*)
      run=(timeout "$limit" env KAVEL_BENCH_SMOKE="$setting" ASAN_OPTIONS=detect_leaks=0 "$bench") ;;
  esac
  local name="$bench${case:+ $case}"
  # A case's filter that matched nothing would pass having run nothing.
  if ! "${run[@]}" "${args[@]}" >"$log" 2>&1 || grep -q "ERROR OCCURRED" "$log" ||
     { [ -n "$case" ] && ! awk -v name="$case" 'index($0, name) == 1 { found = 1 } END { exit !found }' "$log"; }; then
    cat "$log"
    echo "benchmark smoke run failed: $name"
    rm -f "$log"
    return 1
  fi
  echo "benchmark smoke run passed: $name"
  # Cases left out for missing third-party test data say so here, not only in the discarded log.
  grep -h " left out: " "$log" || true
  rm -f "$log"
}
# The cases of a program that only the full-size setting registers. What the listing prints besides
# (a left-out line) is shown only when it fails.
full_size_cases() {
  local bench=$1 small full log
  log=$(mktemp)
  if ! small=$(KAVEL_BENCH_SMOKE=1 ASAN_OPTIONS=detect_leaks=0 "$bench" --benchmark_list_tests 2>>"$log") ||
     ! full=$(KAVEL_BENCH_SMOKE=full ASAN_OPTIONS=detect_leaks=0 "$bench" --benchmark_list_tests 2>>"$log"); then
    cat "$log" >&2
    echo "benchmark smoke run failed: $bench cannot list its cases" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  comm -13 <(printf '%s\n' "$small" | sort) <(printf '%s\n' "$full" | sort) | sed '/^$/d' |
    while IFS= read -r case; do printf '%s\0%s\0' "$bench" "$case"; done
}
export -f smoke full_size_cases
# The benchmark smoke run goes on beside CTest: each ends with a few long entries running alone
# (the full-size cases, the longest test programs), so together they keep the cores busy.
bench_smoke() {
  # Benchmarks over the generated sample world find it beside their build, as the tests do.
  export KAVEL_BINARY_DIR="$PWD/build/asan"
  local benches jobs_list status=0
  benches=$(mktemp)
  jobs_list=$(mktemp)
  find build/asan/perf -type f -name 'bench_*' -perm -u+x -print0 | sort -z >"$benches"
  # The full-size cases first: they take the longest, and would otherwise end the run alone.
  xargs -0 -r -n 1 -P "$jobs" bash -c 'full_size_cases "$1"' _ <"$benches" >"$jobs_list"
  while IFS= read -r -d '' bench; do printf '%s\0\0' "$bench"; done <"$benches" >>"$jobs_list"
  xargs -0 -r -n 2 -P "$jobs" bash -c 'smoke "$1" "$2"' _ <"$jobs_list" || status=$?
  rm -f "$benches" "$jobs_list"
  return "$status"
}
bench_log=$(mktemp)
bench_smoke >"$bench_log" 2>&1 &
bench_pid=$!
status=0
(cd build/asan && ctest -j "$jobs" --output-on-failure --timeout 600) || status=$?
bench_status=0
wait "$bench_pid" || bench_status=$?
cat "$bench_log"
rm -f "$bench_log"
if [ "$bench_status" -ne 0 ]; then
  echo "benchmark smoke run failed"
  status=$bench_status
fi
exit "$status"
