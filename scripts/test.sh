#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the host test that loads the built bundle and
# Steinberg's validator on it. Exits non-zero when any test fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

run_setup
configure_and_build -DTARNOVELA_BUILD_TESTS=ON -DTARNOVELA_BUILD_BENCH=ON

# The test folder for presets and settings starts empty on every run.
rm -rf "$build_dir/test-user-data"

cd "$build_dir"
run() {
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
        xvfb-run -a "$@"
    else
        "$@"
    fi
}

# Tests that wait on the message thread's timers run on their own: under a full parallel load a
# timer can run late enough to blur what they measure.
timed='^(Preset|MacroNames|ProcessorWiring|UiSettings)'
run ctest --output-on-failure -j "$(nproc)" -E "$timed"
run ctest --output-on-failure -R "$timed"
