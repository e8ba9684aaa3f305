#!/usr/bin/env bash
# Installs what is missing on Debian 12, builds Torvek, and then starts it
# ("./build.sh start") or runs every test ("./build.sh test"); or builds and
# checks the Debian package in dist/ ("./build.sh package"); or builds the
# Windows program and its installer in dist/ ("./build.sh windows").
set -euo pipefail
cd "$(dirname "$0")"

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev libgl-dev libxkbcommon-dev
    qt6-l10n-tools qt6-tools-dev qt6-translations-l10n libqscintilla2-qt6-l10n
    libacl1-dev libattr1-dev libxcb1-dev
    povray povray-includes fonts-dejavu-core
)
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    python3 xvfb xauth xdotool x11-utils imagemagick g++-mingw-w64-x86-64 googletest wine64 acl
    dbus-daemon
    locales
    libqt6waylandclient6
    clang-14 libclang-rt-14-dev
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

# Qt and QScintilla for Windows, built once per machine from Debian's
# sources and kept in ~/.cache/torvek (tools/windows-toolchain.sh); the
# folder that holds them.
windows_qt() {
    tools/windows-toolchain.sh --jobs "$(nproc)"
}

# Torvek's own POV-Ray engine for Linux, built once per machine from
# Debian's povray source with Torvek's patches and kept in ~/.cache/torvek
# (tools/linux-povray.sh); its folder.
linux_povray() {
    tools/linux-povray.sh --jobs "$(nproc)"
}

# POV-Ray's console engine for Windows, built once per machine from Debian's
# povray source and kept beside them (tools/windows-povray.sh); its folder.
windows_povray() {
    tools/windows-povray.sh --jobs "$(nproc)"
}

build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" "$@"
    cmake --build build --parallel "$(nproc)"
}

case "${1:-}" in
    start)
        install_missing "${packages[@]}"
        linux_engine=$(linux_povray)
        build -DBUILD_TESTING=OFF -DTORVEK_POVRAY_ENGINE="$linux_engine"
        exec ./build/ui/torvek
        ;;
    test)
        install_missing "${packages[@]}" "${test_packages[@]}" "${package_packages[@]}"
        install_build_depends
        # The Windows program's tests under Wine need Qt and POV-Ray's
        # engine for Windows.
        qt=$(windows_qt)
        engine=$(windows_povray)
        linux_engine=$(linux_povray)
        build -DBUILD_TESTING=ON -DTORVEK_WINDOWS_QT="$qt" -DTORVEK_WINDOWS_POVRAY="$engine" \
            -DTORVEK_POVRAY_ENGINE="$linux_engine"
        ctest --test-dir build --output-on-failure --parallel "$(nproc)"
        # The quick label again under AddressSanitizer and UndefinedBehavior-
        # Sanitizer, and every fuzz target for 20 s (tools/sanitize.sh); and
        # where there are four cores or more, ThreadSanitizer over the
        # preview's and the progress's tests, for which two have no time.
        tools/sanitize.sh asan build
        tools/sanitize.sh fuzz 20
        if [ "$(nproc)" -ge 4 ]; then
            tools/sanitize.sh tsan
        fi
        ;;
    package)
        install_missing "${packages[@]}" "${package_packages[@]}"
        install_build_depends
        exec tools/build-deb.sh dist
        ;;
    windows)
        qt=$(windows_qt)
        engine=$(windows_povray)
        cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTORVEK_WINDOWS_QT="$qt" \
            -DTORVEK_WINDOWS_POVRAY="$engine"
        cmake --build build-windows --target installer --parallel "$(nproc)"
        mkdir -p dist
        version=$(sed -n 's/^project(Torvek VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
        cp -- "build-windows/windows/torvek-$version-setup.exe" dist/
        # The installer's POV-Ray engine is AGPL-3: its source goes with it.
        rm -rf dist/povray-source
        cp -a -- "$engine/source" dist/povray-source
        ls -l "dist/torvek-$version-setup.exe" dist/povray-source
        ;;
    *)
        echo "usage: $0 start|test|package|windows" >&2
        exit 2
        ;;
esac
