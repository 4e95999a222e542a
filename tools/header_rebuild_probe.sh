#!/usr/bin/env bash
# What a one-line change to a header costs a warm build: adds a declaration after the header's `namespace zelvo {`,
# rebuilds without the compiler cache (so that an earlier probe's objects are not reused), prints the seconds, the
# compile steps and the links, puts the header back and rebuilds it as it was.
#
#     tools/header_rebuild_probe.sh <header> [build folder] [jobs]     (default: build/test, 8)
#
# Run it from a warm build folder (everything built); the machine's load is printed with the figures.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
header=${1:?a header under the repository root, e.g. kit/database/database.h}
build=${2:-build/test}
jobs=${3:-8}
grep -q '^namespace zelvo {$' "$header" || { echo "$header: no 'namespace zelvo {' line" >&2; exit 2; }

saved=$(mktemp)
log=$(mktemp)
cp "$header" "$saved"
restore() { cp "$saved" "$header"; rm -f "$saved"; }
trap restore EXIT

sed -i '0,/^namespace zelvo {$/s//namespace zelvo {\ninline constexpr int buildProbeValue = 1;/' "$header"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$(date +%s.%N)
status=0
CCACHE_DISABLE=1 cmake --build "$build" -j "$jobs" >"$log" 2>&1 || status=$?
end=$(date +%s.%N)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
printf '%s: %.0f s at -j %s, %d compile steps, %d links (load %s before, %s after)%s\n' "$header" \
    "$(echo "$end - $start" | bc)" "$jobs" "$(grep -c 'Building CXX' "$log" || true)" \
    "$(grep -c 'Linking' "$log" || true)" "$load_before" "$load_after" \
    "$([ "$status" -eq 0 ] || echo "; the build FAILED, see $log")"
grep 'Building CXX' "$log" | sed 's/^\[[0-9/]*\] Building CXX object /  /' || true

restore
trap - EXIT
cmake --build "$build" -j "$jobs" >/dev/null
[ "$status" -eq 0 ] && rm -f "$log"
exit "$status"
