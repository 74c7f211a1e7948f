#!/usr/bin/env bash
# Builds and checks everything, in this order: installs the packages the build and the
# tests need (scripts/install-deps.sh --with-tests); builds every target in build/ (or
# $PELMORIA_BUILD_DIR); prints a short benchmark run; runs the whole suite with ctest under
# a virtual X screen (unit tests, the built VST3 and LV2 modules in JUCE's own hosting, the
# render tool, the editors in real windows); then builds the suite again in build-sanitize/
# (or $PELMORIA_SANITIZE_BUILD_DIR) with AddressSanitizer and UndefinedBehaviorSanitizer on
# our own code (the JUCE modules stay uninstrumented) and runs it once more.
# PELMORIA_SKIP_SANITIZERS=1 leaves the second build and run out.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --with-tests

build=${PELMORIA_BUILD_DIR:-build}
sanitize_build=${PELMORIA_SANITIZE_BUILD_DIR:-build-sanitize}
jobs=$(nproc)

# ccache serves both trees: the framework's sources compile with the same options in each,
# and with paths taken relative to a base folder above the project (wherever it is checked
# out) the two trees' commands hash alike.
launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$(pwd)")}"
fi

xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELMORIA_BUILD_TESTS=ON -DPELMORIA_BUILD_BENCHMARKS=ON "${launcher[@]}"
cmake --build "$build" --parallel "$jobs"

echo "== Benchmarks (ratios against a reference measured in the same run)"
"$build/bench/pelmoria_bench" --benchmark_min_time=0.2 --benchmark_repetitions=3

echo "== Tests"
(cd "$build" && "${xvfb[@]}" ctest --output-on-failure --timeout 600)

if [[ "${PELMORIA_SKIP_SANITIZERS:-0}" == 1 ]]; then
    exit 0
fi

echo "== Tests with AddressSanitizer and UndefinedBehaviorSanitizer"
start=$SECONDS
cmake -S . -B "$sanitize_build" -DCMAKE_BUILD_TYPE=Release -DPELMORIA_BUILD_TESTS=ON -DPELMORIA_BUILD_BENCHMARKS=OFF \
    -DPELMORIA_SANITIZERS="address;undefined" "${launcher[@]}"
cmake --build "$sanitize_build" --parallel "$jobs"
echo "Sanitizer tree built in $((SECONDS - start)) s"

# Leaks are reported too, except the ones listed (JUCE's LV2 host); any report fails the test.
suppressions=$(pwd)/tests/sanitizers/lsan.supp
# Full stacks for allocations: the framework has no frame pointers, and the suppressions
# name a frame inside it.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
start=$SECONDS
(cd "$sanitize_build" && "${xvfb[@]}" ctest --output-on-failure --timeout 900)
echo "Sanitizer tests ran in $((SECONDS - start)) s"
