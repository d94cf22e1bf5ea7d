#!/usr/bin/env bash
# Ardour's own VST3 scanner must index the bundle: one class "Tovrak", category
# "Audio Module Class", sub-categories "Fx|Dynamics", and no error.
set -euo pipefail
bundle=$1
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$scanner" ] || { echo "ardour-vst3-scanner not installed"; exit 1; }

export LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
# Keep the scanner's cache out of the user's home.
export XDG_CACHE_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CACHE_HOME"' EXIT

out=$("$scanner" -v -f "$bundle" 2>&1) || { echo "$out"; echo "scanner failed"; exit 1; }
echo "$out"
if grep -qiE '\[(error|warning)\]' <<<"$out"; then echo "scanner reported a problem"; exit 1; fi
grep -q "Class count: 1" <<<"$out"
grep -q "Class: 0 'Tovrak' 'Audio Module Class'" <<<"$out"
grep -q 'name="Tovrak"' <<<"$out"
grep -q 'category="Fx|Dynamics"' <<<"$out"
grep -q 'uid="F2AEE70D00DE4F4E4D71727654564B37"' <<<"$out"
grep -q "Found Plugin: Tovrak" <<<"$out"
echo "ardour scan ok"
