# Shared by build.sh and test.sh: install what is missing, then configure and build.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TARNOVELA_BUILD_DIR:-$here/build}"

run_setup() {
    if [ "$(id -u)" -eq 0 ]; then
        bash "$here/scripts/setup.sh"
    else
        sudo bash "$here/scripts/setup.sh"
    fi
}

configure_and_build() {
    cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$build_dir"
}
