#!/usr/bin/env bash
# Installs the Debian packages Pelmoria needs to build, test and prove itself.
# Only what is missing is installed. Usage: scripts/install-deps.sh [--with-tests]
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache patch
    juce-modules-source
    libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libasound2-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    lilv-utils
    libfftw3-dev
    libpipewire-0.3-dev
)

if [[ "${1:-}" == "--with-tests" ]]; then
    # lv2-dev and x42-plugins: the suite runs beside other LV2 bundles installed system-wide,
    # as on a musician's machine, and must not see them. jalv (with a JACK server of its own,
    # dummy driver) and xsettingsd: the editor in a GTK host on a desktop scaled to 2x.
    # gnuplot-nox and python3: the turbo spectrum in docs/turbo.md (scripts/turbo-plot.sh).
    # sordi: sord_validate, which checks the LV2 description against lv2-dev's schemas.
    # pipewire, pipewire-bin, wireplumber and dbus: a private PipeWire session (with its
    # tools pw-play, pw-record, pw-cli and wpctl) for pelmoria-desktop's test.
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth openbox xdotool imagemagick x11-utils x11-apps
        lv2-dev x42-plugins jalv jackd2 xsettingsd gnuplot-nox python3 sordi
        pipewire pipewire-bin wireplumber dbus)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if (( ${#missing[@]} == 0 )); then
    echo "All build dependencies are installed."
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
