#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the host test that loads the built bundle and
# Steinberg's validator on it. Exits non-zero when any test fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

run_setup

# Everything this command starts keeps its presets and settings in the build folder, the plug-in
# loaded by the build's own module scan included; the folder starts empty on every run.
export TARNOVELA_USER_DATA_DIR="$build_dir/test-user-data"
rm -rf "$TARNOVELA_USER_DATA_DIR"

configure_and_build -DTARNOVELA_BUILD_TESTS=ON -DTARNOVELA_BUILD_BENCH=ON

cd "$build_dir"
run() {
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
        xvfb-run -a "$@"
    else
        "$@"
    fi
}

# The editor's tests each start a web view of their own: run apart from the parallel batch, so
# that a dozen web processes at once do not starve the page's boot.
run ctest --output-on-failure -j "$(nproc)" -E '^editor\.'
run ctest --output-on-failure -R '^editor\.'

# The tests that drive one processor from several threads again under the thread sanitizer: the
# audio thread, automation, the host's state save and restore and preparation, and the editor's
# reads must show no data race.
tsan_dir="${build_dir}-tsan"
cmake -S "$here" -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNOVELA_BUILD_BENCH=OFF "${launcher[@]}" \
      -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
cmake --build "$tsan_dir" --target tarnovela_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" TARNOVELA_USER_DATA_DIR="$tsan_dir/test-user-data" \
    "$tsan_dir/tests/tarnovela_tests" --gtest_filter='RealtimeSafety.AudioAutomationStatePreparationAndEditorAtOnce:MacroNames.NamesReadAndEditedWhileAHostThreadRestores'
