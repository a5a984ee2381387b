#!/usr/bin/env bash
# Installs what is missing, builds, and starts Trawler. With --query, runs the headless query
# harness trawler-query instead, with the arguments that follow (./run.sh --query --help).
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
trawler_install_dependencies
trawler_build "${TRAWLER_BUILD_DIR:-build}"

build="${TRAWLER_BUILD_DIR:-build}"
if [ "${1:-}" = "--query" ]; then
    shift
    exec "$build/tools/trawler-query/trawler-query" "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "Run it from a desktop session, under xvfb-run, or search headless: ./run.sh --query TEXT" >&2
    exit 1
fi
# Without a session bus the desktop services (file manager, notifications) have nobody to talk
# to: give the application a private one.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null 2>&1; then
    exec dbus-run-session -- "$build/Trawler.app/Trawler" "$@"
fi
exec "$build/Trawler.app/Trawler" "$@"
