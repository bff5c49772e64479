#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the host test that loads the built bundle and
# Steinberg's validator on it. Exits non-zero when any test fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

run_setup

# The tests run with a home folder in the build folder (tests/CMakeLists.txt sets HOME for them; the
# framework's per-user application-data folder follows it), which starts empty on every run.
rm -rf "$build_dir/test-home"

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
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" HOME="$tsan_dir/test-home" \
    "$tsan_dir/tests/tarnovela_tests" --gtest_filter='RealtimeSafety.AudioAutomationStatePreparationAndEditorAtOnce:MacroNames.NamesReadAndEditedWhileAHostThreadRestores'

# The whole unit suite once more under the address and undefined-behaviour sanitizers: damaged
# projects, presets and settings files must not read or write outside their memory.
asan_dir="${build_dir}-asan"
asan_flags="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$here" -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNOVELA_BUILD_BENCH=OFF "${launcher[@]}" \
      "-DCMAKE_C_FLAGS=$asan_flags" "-DCMAKE_CXX_FLAGS=$asan_flags" \
      "-DCMAKE_EXE_LINKER_FLAGS=$asan_flags" "-DCMAKE_SHARED_LINKER_FLAGS=$asan_flags"
cmake --build "$asan_dir" --target tarnovela_tests
rm -rf "$asan_dir/test-home"
run env ASAN_OPTIONS="detect_leaks=0 abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" HOME="$asan_dir/test-home" \
    "$asan_dir/tests/tarnovela_tests"
