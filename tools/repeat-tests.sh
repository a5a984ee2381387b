#!/usr/bin/env bash
# Runs the tests (all of them, or the selection the ctest arguments make) N times on a machine
# made as busy as a shared CI machine: twice as many test jobs as cores, and one busy process per
# core beside them for the whole time. Prints every test that failed, with how often.
#
#   tools/repeat-tests.sh N [ctest arguments]
#   tools/repeat-tests.sh 30 -L 'app|helper|querywindow|scenario'
#   tools/repeat-tests.sh 200 -R AgentLinkTest -j 1
#
# Later ctest arguments win over the script's own (-j included). The build must exist
# (TRAWLER_BUILD_DIR, default build/); each run's output is kept in $build/repeat-tests/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 N [ctest arguments]   (N: how many times, at least 1)" >&2
    exit 2
fi
runs=$1
shift
build="${TRAWLER_BUILD_DIR:-build}"
if [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "$0: no build in $build/ (run ./test.sh or set TRAWLER_BUILD_DIR)" >&2
    exit 2
fi
source tools/setup.sh
trawler_test_environment

cores=$(nproc)
busy=()
stop_busy() {
    [ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2>/dev/null
    wait "${busy[@]}" 2>/dev/null || true
    busy=()
}
trap 'stop_busy; rm -rf "$XDG_RUNTIME_DIR"' EXIT
for _ in $(seq "$cores"); do
    (while :; do :; done) &
    busy+=($!)
done

logs="$build/repeat-tests"
rm -rf "$logs"
mkdir -p "$logs"
failures="$logs/failures"
: >"$failures"
loads=()
for run in $(seq "$runs"); do
    log="$logs/run-$run.log"
    status=0
    dbus-run-session -- ctest --test-dir "$build" --output-on-failure -j "$((cores * 2))" "$@" \
        >"$log" 2>&1 || status=$?
    # ctest lists the failed tests as "  123 - Name (Failed)" below this line.
    sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]\+ - \(.*\) (.*)$/\1/p' \
        | tee -a "$failures" >"$logs/run-$run.failed"
    load=$(cut -d' ' -f1 /proc/loadavg)
    loads+=("$load")
    failed=$(wc -l <"$logs/run-$run.failed")
    summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "ctest ended with status $status")
    echo "run $run/$runs: $summary (load $load)"
    if [ "$failed" -eq 0 ] && [ "$status" -ne 0 ]; then
        echo "  ctest failed without naming a test: see $log"
        echo "(ctest itself, run $run)" >>"$failures"
    fi
done
stop_busy

echo
echo "$runs runs of: ctest ${*:-(whole suite)}; $((cores * 2)) jobs beside $cores busy processes;" \
    "load $(printf '%s\n' "${loads[@]}" | sort -n | head -1)-$(printf '%s\n' "${loads[@]}" | sort -n | tail -1)"
if [ -s "$failures" ]; then
    echo "Failed (times out of $runs):"
    sort "$failures" | uniq -c | sort -rn
    exit 1
fi
echo "No test failed."
