#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test. Exits non-zero on failure.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
trawler_install_dependencies
trawler_build "${TRAWLER_BUILD_DIR:-build}"

export QT_QPA_PLATFORM=offscreen
# Sanitizer builds: what happens inside the libraries that are not ours is left to the
# suppression files, unless the caller names suppressions of their own.
case "${LSAN_OPTIONS:-}" in
*suppressions=*) ;;
*) export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$PWD/tools/lsan.supp" ;;
esac
case "${TSAN_OPTIONS:-}" in
*suppressions=*) ;;
*) export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$PWD/tools/tsan.supp" ;;
esac
# A report of undefined behaviour names where it was reached from; the caller's options win.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d /tmp/trawler-runtime.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
jobs=$(nproc)
dbus-run-session -- ctest --test-dir "${TRAWLER_BUILD_DIR:-build}" --output-on-failure \
    -j "$jobs" "$@"
