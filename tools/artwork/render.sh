#!/bin/sh
# Regenerates every artwork PNG of the plug-in into resources/images/, each at its own size
# and at twice it (NAME_2x.png).
#
#   tools/artwork/render.sh            write the SVGs from generate.py, then render
#   tools/artwork/render.sh --keep-svg render the SVGs in tools/artwork/svg/ as they are
#                                      (after editing one by hand)
#
# Needs python3, rsvg-convert (librsvg2-bin) and ImageMagick's convert.
# Output is 8-bit RGBA PNG without time stamps, so runs are repeatable.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
svg_dir="$here/svg"
out_dir="$root/resources/images"

if [ "${1:-}" != "--keep-svg" ]; then
    python3 "$here/generate.py" "$svg_dir"
fi

mkdir -p "$out_dir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

# Each picture at its own size, and at twice that size as NAME_2x.png for zoomed editors
# (rendered from the same drawing, so the detail is the drawing's, not an upscale).
store() {
    convert "$1" -strip \
        -define png:exclude-chunks=date,time \
        -define png:compression-level=9 \
        -define png:color-type=6 -define png:bit-depth=8 \
        "PNG32:$2"
}

for svg in "$svg_dir"/*.svg; do
    name=$(basename "$svg" .svg)
    rsvg-convert --format=png --output="$tmp/$name.png" "$svg"
    store "$tmp/$name.png" "$out_dir/$name.png"
    rsvg-convert --format=png --zoom=2 --output="$tmp/${name}_2x.png" "$svg"
    store "$tmp/${name}_2x.png" "$out_dir/${name}_2x.png"
done

# Every picture must have the size the editor lays it out with, and be RGBA.
python3 "$here/check.py" "$out_dir"
