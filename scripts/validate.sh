#!/usr/bin/env bash
# Runs Steinberg's VST3 validator on the bundle. Every check must pass.
set -uo pipefail
validator="$1"; bundle="$2"; shift 2

[ -x "$validator" ] || { echo "validator not found at $validator (run scripts/setup.sh)"; exit 1; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$validator" "$@" "$bundle" > "$log" 2>&1
status=$?

failed=$(awk '/^\[/ { if ($0 ~ /Failed\]/) print last; else last = $0 }' "$log" | sort -u)
result=$(grep -E '^Result: ' "$log" | tail -n 1)
echo "validator exit $status; $result"
echo "failed checks: ${failed:-none}"

if [ -z "$result" ]; then
    cat "$log"
    echo "the validator did not finish"
    exit 1
fi
if [ -n "$failed" ] || [ "$status" -ne 0 ]; then
    grep -n -B3 -A3 -E 'ERROR|Failed\]' "$log" | head -n 80
    echo "validator failures"
    exit 1
fi
echo "validator: every check passed"
