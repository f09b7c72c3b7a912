#!/usr/bin/env bash
# Set-up, build, run and test on Debian 12.
#   ./build.sh run    install what is missing, build, start Hexlore
#   ./build.sh test   install what is missing, build, run every test
#   ./build.sh bench  install what is missing, build the benchmarks, run them all
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config
          qt6-base-dev libgl-dev libsqlite3-dev
          libgtest-dev libbenchmark-dev fonts-noto-cjk xvfb xauth
          clang-14 libclang-rt-14-dev qt6-translations-l10n openbox
          qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
          poppler-utils libespeak-ng-dev libatspi2.0-dev libasound2-dev libx11-dev at-spi2-core dbus locales)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

BUILD_DIR=${BUILD_DIR:-build}
# Parallel jobs for the build and the tests; lower it where several builds share a machine.
JOBS=${JOBS:-$(nproc)}
configure_and_build() {
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$BUILD_DIR" -j "$JOBS"
}

case "${1:-}" in
    run)
        install_missing
        configure_and_build
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
            exec xvfb-run -a "$BUILD_DIR/bin/Hexlore"
        fi
        exec "$BUILD_DIR/bin/Hexlore"
        ;;
    test)
        install_missing
        configure_and_build
        (cd "$BUILD_DIR" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j "$JOBS")
        # The chart engine, the topic judgments and the scripting once more under
        # AddressSanitizer and UBSan: the sweeps walk every line string against
        # every table, and the script tests show that no Lua error skips a C++
        # destructor (the leak checker would see it).
        cmake -S . -B "$BUILD_DIR-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHEX_SANITIZE=ON \
              -DHEX_BUILD_UI=OFF -DHEX_BUILD_BENCH=OFF
        cmake --build "$BUILD_DIR-asan" -j "$JOBS" --target test_chart test_judgments test_scripting
        (cd "$BUILD_DIR-asan" && ctest --output-on-failure --timeout 900 -R '^(chart|judgments|scripting)$')
        ;;
    bench)
        # The peers some benchmarks compare against, and the instruction counter.
        PACKAGES+=(lunar python3-lunardate valgrind)
        install_missing
        cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHEX_BUILD_BENCH=ON
        cmake --build "$BUILD_DIR" -j "$(nproc)" --target hex_runtime \
            $(cd bench && ls *.cpp ui/*.cpp | sed -E 's#(ui/)?([^/]+)\.cpp#\2#')
        exec bench/run_all.sh "$BUILD_DIR"
        ;;
    *)
        echo "usage: $0 run|test|bench" >&2
        exit 2
        ;;
esac
