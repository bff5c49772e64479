#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Run as root (or through sudo). Idempotent: a second run only checks.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${TARNOVELA_DEPS_DIR:-$here/.deps}"
mkdir -p "$deps"

packages=(
    build-essential cmake ninja-build pkg-config git
    libgtest-dev libgmock-dev libbenchmark-dev libxsimd-dev
    libwebkit2gtk-4.1-dev libgtk-3-dev libcurl4-openssl-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
    libjpeg-dev libpng-dev zlib1g-dev libgl-dev
    xvfb xauth curl xz-utils patch ca-certificates ccache
    chromium
)
# Node.js and npm for the page's build and tests: Debian's, unless the machine already has them.
command -v node > /dev/null || packages+=(nodejs)
command -v npm > /dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The archive address comes from this machine's apt configuration, never from this file.
archive_uri() {
    local uri=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; ++i) if ($i !~ /security/) { print $i; exit } }' \
                  /etc/apt/sources.list.d/debian.sources)
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
                  /etc/apt/sources.list | head -n 1)
    fi
    [ -n "$uri" ] || { echo "setup: no Debian archive address in the apt configuration" >&2; exit 1; }
    echo "${uri%/}"
}

fetch() { # fetch <pool path> <sha256> <dest>
    local path="$1" sum="$2" dest="$3"
    if [ -f "$dest" ] && echo "$sum  $dest" | sha256sum -c --quiet - 2>/dev/null; then
        return 0
    fi
    curl -fsSL --retry 3 -o "$dest.part" "$(archive_uri)/$path"
    echo "$sum  $dest.part" | sha256sum -c --quiet - || { echo "setup: hash mismatch for $path" >&2; rm -f "$dest.part"; exit 1; }
    mv "$dest.part" "$dest"
}

# --- JUCE 8.0.6 from Debian's source package, with Debian's patches ------------------------------
juce_dir="$deps/juce"
# The project's own patches (scripts/patches/juce-*.patch, applied in name order after Debian's):
# the stamp records their hash, so a changed or added patch prepares the tree again.
patch_files=("$here"/scripts/patches/juce-*.patch)
[ -e "${patch_files[0]}" ] || patch_files=()
patch_stamp=$(cat /dev/null "${patch_files[@]}" | sha256sum | cut -d' ' -f1)
if [ ! -f "$juce_dir/.ready" ] || [ "$(cat "$juce_dir/.ready")" != "$patch_stamp" ]; then
    mkdir -p "$deps/dl"
    fetch pool/main/j/juce/juce_8.0.6+ds.orig.tar.xz \
          4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef "$deps/dl/juce.orig.tar.xz"
    fetch pool/main/j/juce/juce_8.0.6+ds-2.debian.tar.xz \
          98f781365d85d35639b5c47416b769c3d68ad9858c8559fc6c80bb95710976a1 "$deps/dl/juce.debian.tar.xz"
    rm -rf "$juce_dir" "$deps/juce.tmp"
    mkdir -p "$deps/juce.tmp"
    tar -xJf "$deps/dl/juce.orig.tar.xz" -C "$deps/juce.tmp" --strip-components=1
    tar -xJf "$deps/dl/juce.debian.tar.xz" -C "$deps/juce.tmp"
    (
        cd "$deps/juce.tmp"
        while read -r p _; do
            case "$p" in ""|\#*) continue ;; esac
            patch -p1 --quiet --forward < "debian/patches/$p"
        done < debian/patches/series
        for p in "${patch_files[@]}"; do
            patch -p1 --quiet --forward < "$p" || { echo "setup: patch $(basename "$p") does not apply" >&2; exit 1; }
        done
    )
    mv "$deps/juce.tmp" "$juce_dir"
    echo "$patch_stamp" > "$juce_dir/.ready"
fi

# --- Steinberg's VST3 validator, from Debian's vst3sdk source tarballs ---------------------------
sdk_dir="$deps/vst3sdk"
validator="$deps/validator"
if [ ! -x "$validator" ]; then
    mkdir -p "$deps/dl"
    pool=pool/main/v/vst3sdk
    ver=3.7.10.14+~4.13.3
    fetch "$pool/vst3sdk_$ver.orig.tar.gz" \
          0c9fa7b578f8549d6ce6efeb427e9c7df8ca0e018bea13a523b78bb167663b81 "$deps/dl/vst3sdk.tar.gz"
    fetch "$pool/vst3sdk_$ver.orig-base.tar.gz" \
          b9eb5c1e57ca2ef6b2560dd0e13822dd5a51e437b8f5a6c421b099d621d2bffb "$deps/dl/vst3sdk-base.tar.gz"
    fetch "$pool/vst3sdk_$ver.orig-cmake.tar.gz" \
          f4699e910a67e585d7d177b2a48f6aa43706b3f073c8e454615f094484374349 "$deps/dl/vst3sdk-cmake.tar.gz"
    fetch "$pool/vst3sdk_$ver.orig-pluginterfaces.tar.gz" \
          fd426c6b26ef93fdfdc8aef7e9b836c1bf43f25b8a1ef4c0642a41fb9250ab8a "$deps/dl/vst3sdk-pluginterfaces.tar.gz"
    fetch "$pool/vst3sdk_$ver.orig-public-sdk.tar.gz" \
          ca1f70406b36f0763c799085c67deed5befc69514cc2b9cacb804512e95db335 "$deps/dl/vst3sdk-public-sdk.tar.gz"
    rm -rf "$sdk_dir"
    mkdir -p "$sdk_dir"
    tar -xzf "$deps/dl/vst3sdk.tar.gz" -C "$sdk_dir" --strip-components=1
    for part in base cmake pluginterfaces public-sdk; do
        rm -rf "${sdk_dir:?}/$part"
        mkdir -p "$sdk_dir/$part"
        tar -xzf "$deps/dl/vst3sdk-$part.tar.gz" -C "$sdk_dir/$part" --strip-components=1
    done
    ln -sfn public-sdk "$sdk_dir/public.sdk"
    cmake -S "$sdk_dir" -B "$deps/vst3sdk-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
          -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_RUN_VST_VALIDATOR=OFF > "$deps/vst3sdk-configure.log"
    cmake --build "$deps/vst3sdk-build" --target validator > "$deps/vst3sdk-build.log"
    found=$(find "$deps/vst3sdk-build" -type f -name validator -perm -u+x | head -n 1)
    [ -n "$found" ] || { echo "setup: validator was not built" >&2; exit 1; }
    cp "$found" "$validator"
fi

# --- The page's build and test tools: the versions pinned in WebUI/package-lock.json -------------
webui="$here/WebUI"
lock_stamp=$(sha256sum "$webui/package-lock.json" | cut -d' ' -f1)
if [ "$(cat "$webui/node_modules/.tarnovela-lock" 2>/dev/null)" != "$lock_stamp" ]; then
    (cd "$webui" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$lock_stamp" > "$webui/node_modules/.tarnovela-lock"
fi

echo "setup: ready ($deps)"
