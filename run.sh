#!/usr/bin/env bash
# Installs what is missing, builds, and runs Trawler's main job.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
trawler_install_dependencies
trawler_build "${TRAWLER_BUILD_DIR:-build}"

build="${TRAWLER_BUILD_DIR:-build}"
if [ -x "$build/tools/trawler-query/trawler-query" ]; then
    exec "$build/tools/trawler-query/trawler-query" "$@"
fi
echo "Built. The libraries and tests are in $build; run ./test.sh to test them."
echo "The headless query harness and the application are not built yet."
