#!/usr/bin/env bash
# Command two: builds everything and runs the whole test suite (unit tests, tests of
# the built VST3 and LV2 modules in JUCE's own hosting), then a short benchmark run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --with-tests

build=${PELMORIA_BUILD_DIR:-build}
jobs=$(nproc)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELMORIA_BUILD_TESTS=ON -DPELMORIA_BUILD_BENCHMARKS=ON
cmake --build "$build" --parallel "$jobs"

echo "== Benchmarks (ratios against a reference measured in the same run)"
"$build/bench/pelmoria_bench" --benchmark_min_time=0.2

echo "== Tests"
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600
