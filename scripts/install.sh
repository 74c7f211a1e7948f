#!/usr/bin/env bash
# Installs the packages the build needs (scripts/install-deps.sh); builds the VST3 and LV2
# modules, pelmoria-render and pelmoria-desktop in Release in build-release/ (or
# $PELMORIA_BUILD_DIR); installs the modules where hosts look for them (~/.vst3, ~/.lv2),
# the programs in ~/.local/bin and pelmoria-desktop's menu entry and icon in ~/.local/share;
# then proves the installed modules load and equalise by rendering a test
# tone through each.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=${PELMORIA_BUILD_DIR:-build-release}
jobs=$(nproc)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELMORIA_BUILD_TESTS=OFF -DPELMORIA_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "$jobs" --target Pelmoria_VST3 Pelmoria_LV2 pelmoria-render pelmoria-desktop

artefacts="$build/source/Pelmoria_artefacts/Release"
uri=$(sed -n 's|^<\(https\{0,1\}://[^>]*/plugins/pelmoria\)>$|\1|p' "$artefacts/LV2/Pelmoria.lv2/manifest.ttl" | head -n 1)

mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Pelmoria.vst3" "$HOME/.lv2/Pelmoria.lv2"
cp -R "$artefacts/VST3/Pelmoria.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Pelmoria.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.vst3/Pelmoria.vst3 and $HOME/.lv2/Pelmoria.lv2"

# The batch tool where a shell finds it.
bin="$HOME/.local/bin"
mkdir -p "$bin"
install -m 755 "$build/tools/render/pelmoria-render" "$bin/pelmoria-render"
echo "Installed $bin/pelmoria-render"

# The desktop program, with an entry in the applications menu (started by its full path, so
# it works whether or not ~/.local/bin is on the session's PATH) and its icon.
share="${XDG_DATA_HOME:-$HOME/.local/share}"
install -m 755 "$build/source/desktop/pelmoria-desktop" "$bin/pelmoria-desktop"
mkdir -p "$share/applications" "$share/icons/hicolor/256x256/apps"
sed "s|@BINDIR@|$bin|" resources/desktop/pelmoria-desktop.desktop > "$share/applications/pelmoria-desktop.desktop"
install -m 644 resources/desktop/pelmoria.png "$share/icons/hicolor/256x256/apps/pelmoria.png"
echo "Installed $bin/pelmoria-desktop, $share/applications/pelmoria-desktop.desktop and its icon"
case ":$PATH:" in
    *":$bin:"*) ;;
    *) echo "Note: $bin is not on your PATH; add it (for example in ~/.profile: export PATH=\"\$HOME/.local/bin:\$PATH\")" \
            "to run pelmoria-render and pelmoria-desktop by name." ;;
esac

echo
echo "== lv2info $uri"
lv2info "$uri" | sed -n "1,12p"

render="$bin/pelmoria-render"
for plugin in "$HOME/.vst3/Pelmoria.vst3" "$uri"; do
    echo
    echo "== Band 13 at +6 dB, a 734.93 Hz tone through $plugin"
    "$render" --plugin "$plugin" --generate sine:734.93 --seconds 1 --set band-level-13=6
done

echo
echo "== pelmoria-desktop"
"$bin/pelmoria-desktop" --help | sed -n "3,4p"

echo
echo "Pelmoria is installed and works."
