# Sourced by the scripts that draw a picture from pelmoria-render's output:
#   render_plot_setup DEFAULT_PNG "$@"
# sets `build` (the first argument, else build/), `out` (the second, else DEFAULT_PNG),
# `render` and `plugin` (the built pelmoria-render and VST3 module) and `work` (a scratch
# folder removed on exit), from the repository's top folder.
render_plot_setup() {
    local default_png=$1
    shift
    cd "$(dirname "${BASH_SOURCE[0]}")/.."
    build=$(realpath "${1:-build}")
    out=$(realpath -m "${2:-$default_png}")
    render="$build/tools/render/pelmoria-render"
    plugin="$build/source/Pelmoria_artefacts/Release/VST3/Pelmoria.vst3"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
}
