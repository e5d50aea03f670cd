#!/usr/bin/env bash
# The library search path written into each binary (RUNPATH or RPATH) holds
# only absolute folders or $ORIGIN: an empty or relative entry is looked up
# from wherever the program is started, so a library left in that folder
# would be loaded in place of ours.
set -euo pipefail
[[ $# -gt 0 ]] || { echo "usage: runpath_test.sh BINARY..." >&2; exit 2; }
failed=0
for bin in "$@"; do
    dyn=$(readelf -d -- "$bin") || { echo "$bin: readelf failed" >&2; failed=1; continue; }
    paths=$(sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p' <<<"$dyn")
    if [[ -z $paths ]]; then
        echo "$bin: no library search path (it would not find libosp.so)" >&2
        failed=1
        continue
    fi
    while IFS= read -r path; do
        # Split by hand: read -a would drop a trailing empty entry.
        rest=$path:
        while [[ -n $rest ]]; do
            e=${rest%%:*}
            rest=${rest#*:}
            if [[ -z $e || ($e != /* && $e != '$ORIGIN'*) ]]; then
                echo "$bin: empty or relative entry in the search path \"$path\"" >&2
                failed=1
                break
            fi
        done
    done <<<"$paths"
done
exit $failed
