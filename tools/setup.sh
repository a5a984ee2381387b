# Shared by ./test.sh and ./run.sh: installs the Debian packages and builds the project.

TRAWLER_PACKAGES=(
    cmake g++ pkg-config qt6-base-dev qt6-base-dev-tools libxkbcommon-dev
    libsqlite3-dev libicu-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
    ninja-build ccache dbus xvfb xauth openbox imagemagick fonts-wqy-microhei shared-mime-info libqt6svg6
    libxcb1-dev libxcb-keysyms1-dev libxcb-xtest0-dev x11proto-dev
    xdg-utils xterm
)

trawler_install_dependencies() {
    local missing=()
    local package
    for package in "${TRAWLER_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            sudo=(sudo -n)
        else
            echo "error: missing packages (${missing[*]}) and neither root nor sudo is available." >&2
            echo "Install them with: apt-get install ${missing[*]}" >&2
            exit 1
        fi
    fi
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
}

trawler_build() {
    local dir="$1"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${TRAWLER_BUILD_TYPE:-RelWithDebInfo}" \
        ${TRAWLER_SANITIZE:+-DTRAWLER_SANITIZE="$TRAWLER_SANITIZE"}
    cmake --build "$dir" -j "$(nproc)"
}

# The environment the tests run in: offscreen widgets, the sanitizers' suppression files (unless
# the caller names suppressions of their own), and a fresh private runtime folder in
# XDG_RUNTIME_DIR, which the caller removes.
trawler_test_environment() {
    export QT_QPA_PLATFORM=offscreen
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
    XDG_RUNTIME_DIR=$(mktemp -d /tmp/trawler-runtime.XXXXXX)
    chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
}
