#!/bin/sh
# Regenerates every artwork PNG of the plug-in into resources/images/.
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

for svg in "$svg_dir"/*.svg; do
    name=$(basename "$svg" .svg)
    rsvg-convert --format=png --output="$tmp/$name.png" "$svg"
    convert "$tmp/$name.png" -strip \
        -define png:exclude-chunks=date,time \
        -define png:compression-level=9 \
        -define png:color-type=6 -define png:bit-depth=8 \
        "PNG32:$out_dir/$name.png"
done

# Every picture must have the size the editor lays it out with, and be RGBA.
python3 "$here/check.py" "$out_dir"
