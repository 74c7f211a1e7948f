#!/usr/bin/env bash
# Builds the unit and host tests with ThreadSanitizer on every source, JUCE included, in
# build-tsan/, and runs them under a virtual X screen. A data race in our code, in the
# tools or in the loaded modules fails the run. Slow: the instrumented framework takes
# about half an hour to build on two cores, so CI leaves it out; run it before a change
# to threading lands. Usage: scripts/tsan.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --with-tests

build=${PELMORIA_TSAN_BUILD_DIR:-build-tsan}
launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$(pwd)")}"
fi

start=$SECONDS
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELMORIA_BUILD_TESTS=ON -DPELMORIA_BUILD_BENCHMARKS=OFF \
    -DPELMORIA_SANITIZERS=thread -DPELMORIA_SANITIZE_EVERYTHING=ON "${launcher[@]}"
cmake --build "$build" --parallel "$(nproc)" --target pelmoria_tests pelmoria_host_tests
echo "ThreadSanitizer tree built in $((SECONDS - start)) s"

# The GUI window test drives a separate host through xdotool; the unit and host tests
# cover the threads.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/tests/sanitizers/tsan.supp"
start=$SECONDS
(cd "$build" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 1200 -E editor_windows "$@")
echo "ThreadSanitizer tests ran in $((SECONDS - start)) s"
