#!/usr/bin/env bash
# Rewrites the reference pictures of the editor's faces (tests/reference/*.png) from the
# current build, for when the look is meant to change. Look at them before committing.
# Usage: scripts/update-reference-images.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target pelmoria_tests
PELMORIA_UPDATE_REFERENCES=1 xvfb-run -a "$build/tests/pelmoria_tests" --gtest_filter='Faces/*Look.*'
git status --short tests/reference
