# Shared by scripts/run and scripts/test: install what is missing, then build.
# Sourced, not run.

KESTOVA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KESTOVA_BUILD_DIR=${KESTOVA_BUILD_DIR:-$KESTOVA_ROOT/build}

# Every Debian 12 package the build, the program and the tests need.
KESTOVA_PACKAGES=(
    cmake ninja-build g++ ccache pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-pdf-dev qt6-declarative-dev
    qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin libqt6sql6-sqlite
    libgl-dev libvulkan-dev libxkbcommon-dev libxcb1-dev libjpeg62-turbo-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth openbox xcompmgr x11-utils xdotool poppler-utils fonts-dejavu-core openssl
    desktop-file-utils appstream shared-mime-info
)

kestova_install_missing() {
    local missing=()
    local pkg
    for pkg in "${KESTOVA_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    else
        echo "Some packages are missing. Install them with:"
        echo "  sudo apt-get install -y ${missing[*]}"
        exit 1
    fi
}

# kestova_build [extra cmake arguments...]: configure once, then build incrementally.
kestova_build() {
    if [ ! -f "$KESTOVA_BUILD_DIR/build.ninja" ]; then
        cmake -S "$KESTOVA_ROOT" -B "$KESTOVA_BUILD_DIR" -G Ninja \
            -DCMAKE_BUILD_TYPE="${KESTOVA_BUILD_TYPE:-RelWithDebInfo}" "$@"
    elif [ $# -gt 0 ]; then
        cmake "$KESTOVA_BUILD_DIR" "$@"
    fi
    cmake --build "$KESTOVA_BUILD_DIR" --parallel "$(nproc)"
}

# The web engine's sandbox cannot run as root; only then is it turned off.
kestova_web_environment() {
    if [ "$(id -u)" -eq 0 ]; then
        export QTWEBENGINE_DISABLE_SANDBOX=1
    fi
}
