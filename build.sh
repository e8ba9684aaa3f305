#!/usr/bin/env bash
# Installs what is missing on Debian 12, builds Torvek, and then starts it
# ("./build.sh start") or runs every test ("./build.sh test"); or builds and
# checks the Debian package in dist/ ("./build.sh package").
set -euo pipefail
cd "$(dirname "$0")"

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev libgl-dev libxkbcommon-dev
    libacl1-dev libattr1-dev
    povray povray-includes fonts-dejavu-core
)
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    python3 xvfb xauth xdotool x11-utils imagemagick g++-mingw-w64-x86-64 googletest wine64 acl
)
# dpkg-buildpackage checks for build-essential besides debian/control's
# Build-Depends.
package_packages=(
    build-essential debhelper dpkg-dev fakeroot lintian appstream desktop-file-utils shared-mime-info
    libglib2.0-bin
)

install_missing() {
    local missing=()
    for p in "$@"; do
        [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" == *"install ok installed"* ]] ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# Whatever debian/control's Build-Depends name beyond the lists above, as
# dpkg-checkbuilddeps finds it missing.
install_build_depends() {
    dpkg-checkbuilddeps debian/control >/dev/null 2>&1 && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get build-dep -y --no-install-recommends ./
}

build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" "$@"
    cmake --build build --parallel "$(nproc)"
}

case "${1:-}" in
    start)
        install_missing "${packages[@]}"
        build -DBUILD_TESTING=OFF
        exec ./build/ui/torvek
        ;;
    test)
        install_missing "${packages[@]}" "${test_packages[@]}" "${package_packages[@]}"
        install_build_depends
        build -DBUILD_TESTING=ON
        ctest --test-dir build --output-on-failure --parallel "$(nproc)"
        ;;
    package)
        install_missing "${packages[@]}" "${package_packages[@]}"
        install_build_depends
        exec tools/build-deb.sh dist
        ;;
    *)
        echo "usage: $0 start|test|package" >&2
        exit 2
        ;;
esac
