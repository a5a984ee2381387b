#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test. Exits non-zero on failure.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
trawler_install_dependencies
trawler_build "${TRAWLER_BUILD_DIR:-build}"

trawler_test_environment
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
jobs=$(nproc)
dbus-run-session -- ctest --test-dir "${TRAWLER_BUILD_DIR:-build}" --output-on-failure \
    -j "$jobs" "$@"
