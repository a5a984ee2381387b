#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test. Exits non-zero on failure.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
trawler_install_dependencies
trawler_build "${TRAWLER_BUILD_DIR:-build}"

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d /tmp/trawler-runtime.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
jobs=$(nproc)
dbus-run-session -- ctest --test-dir "${TRAWLER_BUILD_DIR:-build}" --output-on-failure \
    -j "$jobs" "$@"
