#!/usr/bin/env bash
# Builds the plug-in and installs the VST3 bundle into ~/.vst3.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

run_setup
configure_and_build -DTARNOVELA_BUILD_TESTS=OFF -DTARNOVELA_BUILD_BENCH=OFF

bundle="$build_dir/Tarnovela_artefacts/Release/VST3/Tarnovela.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tarnovela.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "installed $HOME/.vst3/Tarnovela.vst3"
