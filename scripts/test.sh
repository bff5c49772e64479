#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the host test that loads the built bundle and
# Steinberg's validator on it. Exits non-zero when any test fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Each phase prints its wall and CPU time (user + sys of everything it ran), so that a slow run
# shows where its time went.
phase() { # phase <name> <command...>
    local TIMEFORMAT="phase $1: %R s wall, %U s user, %S s sys"
    shift
    time "$@"
}

phase setup run_setup

# The tests run with a home folder in the build folder (tests/CMakeLists.txt sets HOME for them; the
# framework's per-user application-data folder follows it), which starts empty on every run.
rm -rf "$build_dir/test-home"

phase build configure_and_build -DTARNOVELA_BUILD_TESTS=ON -DTARNOVELA_BUILD_BENCH=ON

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
phase tests run ctest --output-on-failure -j "$(nproc)" -E '^editor\.'
phase editor-tests run ctest --output-on-failure -R '^editor\.'

# The sanitizer trees build what their tests need and no more: the framework's build helper comes
# from the tree above, the framework's sources are optimised lightly (-O1, which halves what they
# cost to compile; its graphics, GUI and device modules, which the unit tests hardly run, not at
# all; the plug-in's code, which the tests run hot, keeps -O2), everything has line tables only,
# for the reports' stack traces (-g1), and the plug-in's own files read the framework's headers
# from one precompiled header.
sanitizer_tree() { # sanitizer_tree <folder> <flags> <target>
    local dir="$1" flags="$2" target="$3"
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNOVELA_BUILD_BENCH=OFF "${launcher[@]}" \
          "-DJUCE_PREBUILT_JUCEAIDE=$build_dir/juce/tools/extras/Build/juceaide/juceaide_artefacts/Debug/juceaide" \
          "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
          -DTARNOVELA_JUCE_COMPILE_OPTIONS=-O1 -DTARNOVELA_JUCE_WINDOW_COMPILE_OPTIONS=-O0 \
          -DTARNOVELA_PRECOMPILE_FRAMEWORK_HEADERS=ON \
          "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
          "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags"
    cmake --build "$dir" --target "$target"
}

# The tests run here directly get what ctest gives every test: the variables tests/CMakeLists.txt
# writes into the build folder's test-environment (the home folder below it, the tests' fonts).
test_environment() { # test_environment <build folder>: fills the array test_env
    mapfile -t test_env < "$1/test-environment"
}

# The tests that drive one processor from several threads again under the thread sanitizer: the
# audio thread, automation, the host's state save and restore and preparation, and the editor's
# reads must show no data race.
tsan_dir="${build_dir}-tsan"
phase tsan-build sanitizer_tree "$tsan_dir" -fsanitize=thread tarnovela_thread_tests
test_environment "$tsan_dir"
phase tsan-tests env "${test_env[@]}" TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$tsan_dir/tests/tarnovela_thread_tests" \
    --gtest_filter='RealtimeSafety.AudioAutomationStatePreparationAndEditorAtOnce:MacroNames.NamesReadAndEditedWhileAHostThreadRestores'

# The whole unit suite once more under the address and undefined-behaviour sanitizers: damaged
# projects, presets and settings files must not read or write outside their memory.
asan_dir="${build_dir}-asan"
phase asan-build sanitizer_tree "$asan_dir" \
    "-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer" tarnovela_tests
rm -rf "$asan_dir/test-home"
test_environment "$asan_dir"
phase asan-tests run env "${test_env[@]}" ASAN_OPTIONS="detect_leaks=0 abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
    "$asan_dir/tests/tarnovela_tests"
