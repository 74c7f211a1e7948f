#!/usr/bin/env bash
# The LV2 module's description as a validator reads it: sord_validate (what lv2_validate
# runs) on the built bundle's .ttl files together with the LV2 standard's own
# vocabularies, taken from SPEC_FOLDER (lv2-dev's bundles, /usr/lib/lv2): only the bundles
# there that describe an LV2 vocabulary or an ontology, never a plug-in's, and nothing from
# ~/.lv2. Any error fails, but for the few statements of JUCE's below that hosts read where
# they are, as does a description without its presets.
# Usage: lv2_validate.sh BUNDLE SPEC_FOLDER LV2_URI
set -uo pipefail

bundle=$(realpath "$1") specs=$(realpath "$2") uri=$3

# JUCE's statements that the validator files elsewhere but hosts read as they are, each as
# "message|subject|predicate|object" (a pattern): the parameters' lv2:portProperty (toggled,
# enumeration), which lv2core gives to ports only and hosts such as Ardour read on
# parameters, and the UI's ui:noUserResize among its extension data and opts:interface
# among its optional features.
accepted=(
    "Subject not in domain <http://lv2plug.in/ns/lv2core#Port>|$uri:*|http://lv2plug.in/ns/lv2core#portProperty|http://lv2plug.in/ns/lv2core#*"
    "Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>|$uri:UI|http://lv2plug.in/ns/lv2core#extensionData|http://lv2plug.in/ns/extensions/ui#noUserResize"
    "Object not in range <http://lv2plug.in/ns/lv2core#Feature>|$uri:UI|http://lv2plug.in/ns/lv2core#optionalFeature|http://lv2plug.in/ns/ext/options#interface"
)

schemas=()
for manifest in "$specs"/*.lv2/manifest.ttl; do
    if grep -Eq '^[[:space:]]*a[[:space:]]+(lv2:Specification|owl:Ontology)' "$manifest"; then
        schemas+=("$(dirname "$manifest")"/*.ttl)
    fi
done

if (( ${#schemas[@]} == 0 )); then
    echo "FAILED: no LV2 schema bundles in $specs"
    exit 1
fi

if [[ ! -f "$bundle/manifest.ttl" ]]; then
    echo "FAILED: no manifest.ttl in $bundle"
    exit 1
fi

described=("$bundle"/*.ttl)
presets=$(grep -c 'a pset:Preset' "$bundle/manifest.ttl")

if (( presets == 0 )); then
    echo "FAILED: $bundle/manifest.ttl lists no presets"
    exit 1
fi

# sord_validate exits 0 whatever it finds: its report is what tells. Each error is a line
# "error: MESSAGE" followed by the statement, one part a line (indented).
report=$(sord_validate "${schemas[@]}" "${described[@]}" 2>&1)
summary=$(grep -E '^Found [0-9]+ errors' <<< "$report")
found=$(grep -Eo '^Found [0-9]+' <<< "$summary" | grep -Eo '[0-9]+')
records=$(awk '
    /^error: / { if (r != "") print r; r = substr($0, 8); next }
    r != "" && /^[[:space:]]+[^[:space:]]/ { sub(/^[[:space:]]+/, ""); r = r "|" $0; next }
    r != "" && !/^[[:space:]]*$/ { print r; r = "" }
    END { if (r != "") print r }' <<< "$report")

echo "${#described[@]} files of the bundle ($presets presets) against ${#schemas[@]} schema files: $summary"

if [[ -z "$found" ]]; then
    echo "$report" | tail -20
    echo "FAILED: sord_validate gave no count of errors"
    exit 1
fi

unexpected=() kept=0
while IFS= read -r record; do
    [[ -z "$record" ]] && continue
    known=0
    for pattern in "${accepted[@]}"; do
        # shellcheck disable=SC2053 # the pattern is a glob on purpose
        [[ "$record" == $pattern ]] && known=1 && break
    done
    (( known )) && kept=$((kept + 1)) || unexpected+=("$record")
done <<< "$records"

if (( kept + ${#unexpected[@]} != found )); then
    echo "$report" | head -40
    echo "FAILED: read $((kept + ${#unexpected[@]})) of the $found errors sord_validate found"
    exit 1
fi

if (( ${#unexpected[@]} > 0 )); then
    # One line per kind of error, with how often it comes, then the first few in full.
    printf '%s\n' "${unexpected[@]}" | cut -d'|' -f1 | sort | uniq -c | sort -rn
    printf '%s\n' "${unexpected[@]}" | head -20
    echo "FAILED: ${#unexpected[@]} errors in the LV2 description ($kept more of JUCE's statements that hosts read)"
    exit 1
fi

echo "ok: the LV2 description validates ($kept errors for JUCE's statements that hosts read where they are)"
