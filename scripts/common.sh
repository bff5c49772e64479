# Shared by build.sh and test.sh: install what is missing, then configure and build.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TARNOVELA_BUILD_DIR:-$here/build}"

# The setup asks for root itself, and only when a Debian package is missing.
run_setup() {
    bash "$here/scripts/setup.sh"
}

# ccache, where installed, keeps rebuilds of the framework cheap; paths inside the checkout are
# hashed relative to it, so separate checkouts share the cache.
launcher=()
if command -v ccache > /dev/null; then
    export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
    # The precompiled headers are made by the same build that uses them.
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

configure_and_build() {
    cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
    cmake --build "$build_dir"
}
