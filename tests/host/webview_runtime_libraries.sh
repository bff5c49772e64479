#!/usr/bin/env bash
# Users with only the runtime packages have libwebkit2gtk-4.1.so.0 and friends, but not the
# unversioned links that come with the -dev packages. Opens the plug-in window with the dynamic
# loader's log on and checks that the web view asks for the versioned names only, and that the
# page still boots (the host test's window check passes).
#   webview_runtime_libraries.sh <host test> <bundle>
set -euo pipefail
host_test="$1" bundle="$2"
log_dir="$(mktemp -d)"
trap 'rm -rf "$log_dir"' EXIT

LD_DEBUG=libs LD_DEBUG_OUTPUT="$log_dir/ld" "$host_test" "$bundle" --gtest_filter='HostedEditor.*'

status=0
for lib in libwebkit2gtk-4.1.so libjavascriptcoregtk-4.1.so libsoup-3.0.so libgtk-3.so libglib-2.0.so; do
    if grep -qh "find library=$lib \[" "$log_dir"/ld.*; then
        echo "FAIL: looked for the development link $lib" >&2
        status=1
    fi
done
for lib in libwebkit2gtk-4.1.so.0 libjavascriptcoregtk-4.1.so.0 libsoup-3.0.so.0; do
    if ! grep -qh "find library=$lib \[" "$log_dir"/ld.*; then
        echo "FAIL: never opened $lib" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "the web view opened WebKitGTK by its runtime names"
exit "$status"
