#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Runs as a normal user: it asks for root (through sudo) only to install missing Debian packages.
# Idempotent: a second run only checks, and needs no root.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${TARNOVELA_DEPS_DIR:-$here/.deps}"
mkdir -p "$deps"

# Run through sudo by a normal user, what this leaves in the checkout still belongs to that user,
# so that later runs without root can use and renew it.
give_back_to_invoking_user() {
    if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_UID:-}" ] && [ "${SUDO_UID}" != 0 ]; then
        for d in "$deps" "$here/WebUI/node_modules"; do
            [ -e "$d" ] && chown -R "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$d"
        done
    fi
    return 0
}
trap give_back_to_invoking_user EXIT

# Runs a step with its output in a log file, and shows the end of that log when the step fails.
logged() { # logged <log file> <command...>
    local log="$1"
    shift
    if ! "$@" > "$log" 2>&1; then
        echo "setup: '$*' failed; the end of $log:" >&2
        tail -n 60 "$log" >&2
        exit 1
    fi
}

packages=(
    build-essential cmake ninja-build pkg-config git
    libgtest-dev libgmock-dev libbenchmark-dev libxsimd-dev
    libwebkit2gtk-4.1-dev libgtk-3-dev libcurl4-openssl-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxtst-dev
    libjpeg-dev libpng-dev zlib1g-dev libgl-dev
    xvfb xauth curl xz-utils patch ca-certificates ccache gpgv debian-archive-keyring
    # localedef makes the tests a locale with a decimal comma from a definition of its own.
    locales
    chromium
    # The only fonts the tests' browsers and web views see (tests/support/fonts.conf).
    fonts-dejavu-core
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

# The suites apt is configured with, security updates left out.
apt_suites() {
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        awk '/^Suites:/ { for (i = 2; i <= NF; ++i) if ($i !~ /security/) print $i }' /etc/apt/sources.list.d/debian.sources
    fi
    if [ -f /etc/apt/sources.list ]; then
        awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\//) { if ($(i + 1) !~ /security/) print $(i + 1); break } }' \
            /etc/apt/sources.list
    fi
}

# Downloads a file of the archive; false when the archive does not have it (any more).
# A file that arrives with another hash stops the setup.
fetch() { # fetch <archive path> <sha256> <dest>
    local path="$1" sum="$2" dest="$3"
    if [ -f "$dest" ] && echo "$sum  $dest" | sha256sum -c --quiet - 2>/dev/null; then
        return 0
    fi
    curl -fsSL --retry 3 -o "$dest.part" "$(archive_uri)/$path" || { rm -f "$dest.part"; return 1; }
    echo "$sum  $dest.part" | sha256sum -c --quiet - || { echo "setup: hash mismatch for $path" >&2; rm -f "$dest.part"; exit 1; }
    mv "$dest.part" "$dest"
}

# The files of a source package's versions that start with a prefix, from the archive's signed
# source index of each configured suite: lines "<directory> <sha256> <file name>". Debian replaces
# a package revision by the next one, and the old revision's files then leave the archive.
source_files() { # source_files <package> <version prefix>
    local package="$1" prefix="$2" suite index sum
    for suite in $(apt_suites); do
        index="$deps/dl/$suite"
        curl -fsSL --retry 3 -o "$index.InRelease" "$(archive_uri)/dists/$suite/InRelease" || continue
        if ! gpgv --keyring /usr/share/keyrings/debian-archive-keyring.gpg "$index.InRelease" 2> /dev/null; then
            echo "setup: the index of $suite carries no valid archive signature; not used" >&2
            continue
        fi
        sum=$(awk '/^SHA256:/ { s = 1; next } /^[^ ]/ { s = 0 } s && $3 == "main/source/Sources.xz" { print $1; exit }' \
                  "$index.InRelease")
        [ -n "$sum" ] && fetch "dists/$suite/main/source/Sources.xz" "$sum" "$index.Sources.xz" || continue
        xz -dc "$index.Sources.xz" | awk -v package="$package" -v prefix="$prefix" '
            function flush() { if (p == package && index(v, prefix) == 1) for (i = 1; i <= n; ++i) print d, sums[i]; p = v = d = ""; n = 0; c = 0 }
            /^$/ { flush(); next }
            /^Package: / { p = $2 } /^Version: / { v = $2 } /^Directory: / { d = $2 }
            /^[^ ]/ { c = ($1 == "Checksums-Sha256:"); next }
            c { sums[++n] = $1 " " $3 }
            END { flush() }'
    done
}

# Downloads a pinned file from its place in the archive's pool, or, when it has left that place,
# from wherever the source index puts a file of the same name; the pinned hash holds either way.
fetch_pinned() { # fetch_pinned <package> <version prefix> <pool folder> <file name> <sha256> <dest>
    local package="$1" prefix="$2" folder="$3" name="$4" sum="$5" dest="$6" dir
    fetch "$folder/$name" "$sum" "$dest" && return 0
    dir=$(source_files "$package" "$prefix" | awk -v name="$name" '$3 == name { print $1; exit }')
    [ -n "$dir" ] && fetch "$dir/$name" "$sum" "$dest" && return 0
    echo "setup: $name is neither in the archive's pool nor in the source index of the configured suites" >&2
    exit 1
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
    # The upstream tarball is the same file in every Debian revision of 8.0.6: its hash is pinned.
    # The pinned revision's packaging is used while the archive has it; after that the current
    # revision's, as the signed source index lists it.
    fetch_pinned juce 8.0.6+ds- pool/main/j/juce juce_8.0.6+ds.orig.tar.xz \
                 4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef "$deps/dl/juce.orig.tar.xz"
    if ! fetch pool/main/j/juce/juce_8.0.6+ds-2.debian.tar.xz \
               98f781365d85d35639b5c47416b769c3d68ad9858c8559fc6c80bb95710976a1 "$deps/dl/juce.debian.tar.xz"; then
        echo "setup: Debian's juce 8.0.6+ds-2 has left the archive; taking the current revision of 8.0.6"
        read -r dir sum name < <(source_files juce 8.0.6+ds- | awk '$3 ~ /\.debian\.tar\.xz$/' | sort -k3,3V | tail -n 1) || true
        [ -n "${name:-}" ] || { echo "setup: no Debian revision of juce 8.0.6 in the configured suites" >&2; exit 1; }
        fetch "$dir/$name" "$sum" "$deps/dl/juce.debian.tar.xz" || { echo "setup: $name could not be fetched" >&2; exit 1; }
    fi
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
    while read -r part sum; do
        [ "$part" = main ] && part=""
        fetch_pinned vst3sdk "$ver-" "$pool" "vst3sdk_$ver.orig$part.tar.gz" "$sum" "$deps/dl/vst3sdk$part.tar.gz"
    done <<'PINNED'
main 0c9fa7b578f8549d6ce6efeb427e9c7df8ca0e018bea13a523b78bb167663b81
-base b9eb5c1e57ca2ef6b2560dd0e13822dd5a51e437b8f5a6c421b099d621d2bffb
-cmake f4699e910a67e585d7d177b2a48f6aa43706b3f073c8e454615f094484374349
-pluginterfaces fd426c6b26ef93fdfdc8aef7e9b836c1bf43f25b8a1ef4c0642a41fb9250ab8a
-public-sdk ca1f70406b36f0763c799085c67deed5befc69514cc2b9cacb804512e95db335
PINNED
    rm -rf "$sdk_dir"
    mkdir -p "$sdk_dir"
    tar -xzf "$deps/dl/vst3sdk.tar.gz" -C "$sdk_dir" --strip-components=1
    for part in base cmake pluginterfaces public-sdk; do
        rm -rf "${sdk_dir:?}/$part"
        mkdir -p "$sdk_dir/$part"
        tar -xzf "$deps/dl/vst3sdk-$part.tar.gz" -C "$sdk_dir/$part" --strip-components=1
    done
    ln -sfn public-sdk "$sdk_dir/public.sdk"
    logged "$deps/vst3sdk-configure.log" \
        cmake -S "$sdk_dir" -B "$deps/vst3sdk-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
              -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
              -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_RUN_VST_VALIDATOR=OFF
    logged "$deps/vst3sdk-build.log" cmake --build "$deps/vst3sdk-build" --target validator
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
