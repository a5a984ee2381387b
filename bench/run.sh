#!/usr/bin/env bash
# Builds the project and runs every benchmark (or those whose name contains one of the
# arguments), printing each one's figures and its target. Not part of ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh
trawler_install_dependencies
build="${TRAWLER_BUILD_DIR:-build-bench}"
TRAWLER_BUILD_TYPE=Release trawler_build "$build"
for bench in $(find "$build/bench" -maxdepth 2 -type f -name 'bench_*' -perm -u+x | sort); do
    name=$(basename "$bench")
    if [ $# -gt 0 ]; then
        wanted=no
        for pattern in "$@"; do
            [[ "$name" == *"$pattern"* ]] && wanted=yes
        done
        [ "$wanted" = yes ] || continue
    fi
    echo "=== $name"
    "$bench"
done
