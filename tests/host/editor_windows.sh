#!/usr/bin/env bash
# Opens the built modules' editors in real windows (a virtual X screen with a window
# manager), through JUCE's plug-in hosting, and checks them from outside: what the
# screen shows, clicks and keys sent by xdotool, what the host hears, and editors of two
# instances opened and closed in any order.
# Usage: editor_windows.sh HOST_TOOL VST3_BUNDLE LV2_FOLDER LV2_URI SCREENSHOT_DIR
set -uo pipefail

source "$(dirname "$0")/../../scripts/editor-host-lib.sh"
source "$(dirname "$0")/../../scripts/size-menu-lib.sh"
in_display "$@"

host=$1 vst3=$(realpath "$2") lv2dir=$(realpath "$3") lv2uri=$4 shots=$5
mkdir -p "$shots"

detail() { # detail IMAGE: how much fine structure it holds (mean difference from a blurred copy)
    convert "$1" -colorspace gray \( +clone -blur 0x1.5 \) -compose difference -composite -format "%[fx:mean]" info:
}

start_host() { # start_host NAME PLUGIN INSTANCES [MORE HOST OPTIONS...]
    log="$shots/$1.log"
    editor_host_start "$host" "$log" --plugin "$2" --lv2-path "$lv2dir" --instances "$3" "${@:4}"
}

shot_pixel() { # shot_pixel NAME X Y: screenshot of the editor as $format-NAME.png, its pixel in r g b
    screenshot "$w" "$shots/$format-$1.png"
    read -r r g b <<< "$(pixel "$shots/$format-$1.png" "$2" "$3")"
}

for format in vst3 lv2; do
    plugin=$([[ $format == vst3 ]] && echo "$vst3" || echo "$lv2uri")

    # --- one editor: artwork, liquid, a style button, the V key ---------------------
    if ! start_host "$format-single" "$plugin" 1; then
        check "$format: editor window opens" 1
        cat "$shots/$format-single.log"
        kill "$hostpid" 2>/dev/null
        continue
    fi
    w=$(editor_window 1)
    if [[ -z "$w" ]]; then
        check "$format: editor window appears at 624x697" 1
        xwininfo -root -tree >> "$shots/$format-single.log" 2>&1
        cat "$shots/$format-single.log"
        kill "$hostpid" 2>/dev/null
        exec 7>&-
        continue
    fi
    check "$format: editor window opens" 0
    sleep 3
    screenshot "$w" "$shots/$format-front.png"
    geometry=$(identify -format "%wx%h" "$shots/$format-front.png")
    check "$format: window is 624x697 ($geometry)" "$([[ $geometry == 624x697 ]]; echo $?)"

    read -r r g b <<< "$(pixel "$shots/$format-front.png" 330 160)"
    check "$format: liquid in the jar ($r $g $b)" "$(( (r + g + b) > 150 && (r != g || g != b) ? 0 : 1 ))"
    read -r r g b <<< "$(pixel "$shots/$format-front.png" 330 500)"
    check "$format: wooden deck below ($r $g $b)" "$(( r < 140 && r >= b ? 0 : 1 ))"

    # "Beat" (410, 455, 76 x 26) loads an EDM program: the host sees band levels move,
    # as the program's levels arrive.
    before=$(grep -c "^param 1 Band_Level" "$shots/$format-single.log" || true)
    # (A busy machine can take the first click before the editor takes input: one more.)
    for attempt in 1 2; do
        xdotool mousemove --window "$w" 448 468 click 1
        for _ in $(seq 1 15); do
            sleep 0.2
            after=$(grep -c "^param 1 Band_Level" "$shots/$format-single.log" || true)
            (( after > before )) && break 2
        done
    done
    check "$format: a style button loads a program the host sees ($before -> $after)" "$(( after > before ? 0 : 1 ))"

    # A drag of the turbo knob is a change gesture for the host. (JUCE's LV2 host does
    # not pass gestures on to its listeners, so only the VST3 side can show them.)
    xdotool mousemove --window "$w" 540 551 mousedown 1 mousemove_relative -- 0 -30 sleep 0.2 mouseup 1
    sleep 0.8
    if [[ $format == vst3 ]]; then
        grep -q "^gesture-begin 1 Turbo_Drive" "$shots/$format-single.log"; check "$format: knob press begins a gesture" $?
        grep -q "^gesture-end 1 Turbo_Drive" "$shots/$format-single.log"; check "$format: knob release ends the gesture" $?
    fi

    # Keys: a click on the face gives the editor the keyboard focus; on a busy machine the
    # key can arrive before the focus, so it is sent again until what it does shows.
    xdotool windowactivate --sync "$w" 2>/dev/null || true

    # "]" loads the next preset of the style: the host sees its band levels arrive, and
    # the jar shows its name (kept as a screenshot).
    before=$(grep -c "^param 1 Band_Level" "$shots/$format-single.log" || true)
    more_band_levels() {
        after=$(grep -c "^param 1 Band_Level" "$shots/$format-single.log" || true)
        (( after > before ))
    }
    key_until "$w" bracketright more_band_levels
    sleep 0.3
    screenshot "$w" "$shots/$format-next-preset.png"
    check "$format: ] loads the next preset ($before -> $after)" "$(( after > before ? 0 : 1 ))"

    # "C" switches the compare slot: the pilot light in the corner turns from amber (A) to
    # green (B).
    read -r r g b <<< "$(pixel "$shots/$format-next-preset.png" 20 15)"
    check "$format: the compare lamp shows A in amber ($r $g $b)" "$(( r > g + 40 && g > b ? 0 : 1 ))"
    lamp_green() { shot_pixel compare-b 20 15; (( g > r + 20 )); }
    key_until "$w" c lamp_green
    check "$format: C turns the compare lamp green for B ($r $g $b)" "$(( g > r + 20 ? 0 : 1 ))"

    # "V" turns the blender around.
    rating_plate() { shot_pixel back 470 385; (( r > 150 && g > 150 && b > 150 )); }
    key_until "$w" v rating_plate
    check "$format: V turns the blender around to the rating plate ($r $g $b)" "$(( r > 150 && g > 150 && b > 150 ? 0 : 1 ))"

    # Hovering a fader shows its name and value in the jar (above the response curve).
    xdotool mousemove --window "$w" 330 400
    sleep 2
    screenshot "$w" "$shots/$format-before-hover.png"
    xdotool mousemove --window "$w" 188 500
    shot_until_changed "$w" "$shots/$format-hover.png" "$shots/$format-before-hover.png" "360x60+90+105"
    check "$format: hovering a fader shows its caption in the jar" $?

    # "P" (left of the turn button, on either face) slides the preset card over the jar.
    # Typing searches; Return loads the one match, "High-Pass Filter (Aggressive Cut)", and
    # the card stays: the host sees the program's levels (band 12 at -9 dB: 0.2188).
    card_open() { shot_pixel browser 300 48; (( r > 220 && g > 200 && b > 160 )); }
    for _ in 1 2 3; do
        xdotool mousemove --window "$w" 587 13 click 1
        for _ in $(seq 1 8); do sleep 0.3; card_open && break 2; done
    done
    card_open; check "$format: the P button slides the preset card over the jar ($r $g $b)" $?
    xdotool type --delay 80 "high-pass"
    sleep 0.6
    screenshot "$w" "$shots/$format-browser-search.png"
    high_pass_loaded() { [[ $(grep "^param 1 Band_Level_12 " "$shots/$format-single.log" | tail -1 | cut -d' ' -f4) == 0.2188 ]]; }
    xdotool key Return
    for _ in $(seq 1 15); do sleep 0.2; high_pass_loaded && break; done
    high_pass_loaded; check "$format: typing high-pass and Return loads it for the host" $?
    sleep 0.3
    card_open; check "$format: the card stays open after loading ($r $g $b)" $?
    cp "$shots/$format-browser.png" "$shots/$format-browser-loaded.png"
    xdotool key Escape
    card_closed() { shot_pixel browser-closed 300 48; ! (( r > 220 && g > 200 && b > 160 )); }
    for _ in $(seq 1 10); do sleep 0.2; card_closed && break; done
    card_closed; check "$format: Escape closes the card ($r $g $b)" $?

    editor_host_stop; check "$format: host quits cleanly" $?
    ! grep -qi "X Error\|BadAtom\|BadWindow" "$shots/$format-single.log"; check "$format: no X errors" $?

    # --- as a host with scale factor 2 opens it: twice the size, all of it ------------
    if start_host "$format-scaled" "$plugin" 1 --scale 2; then
        ws=$(editor_size=1248x1394 editor_window 1)
        [[ -n "$ws" ]]; check "$format: at scale 2 the window is 1248x1394" $?
        if [[ -n "$ws" ]]; then
            shot_until_pixel "$ws" "$shots/$format-scale-2.png" 940 1000 'r < 140 && r >= b && (r + g + b) > 20'   # wood right of the dial, far down
            check "$format: the editor fills the scaled window ($r $g $b)" $?
            # The dial drawn at 200 % holds more detail (its knurled edge, the grain) than
            # the 100 % window's dial scaled up: the pictures' own detail, not an upscale.
            convert "$shots/$format-front.png" -crop 200x200+302+463 +repage -resize 200% "$shots/$format-dial-100-up.png"
            convert "$shots/$format-scale-2.png" -crop 400x400+604+926 +repage "$shots/$format-dial-200.png"
            soft=$(detail "$shots/$format-dial-100-up.png") sharp=$(detail "$shots/$format-dial-200.png")
            awk -v a="$sharp" -v b="$soft" 'BEGIN { exit !(a > 1.25 * b) }'
            check "$format: the 200 % dial shows more detail than the 100 % one scaled up ($sharp vs $soft)" $?
        fi
        editor_host_stop; check "$format: scaled host quits cleanly" $?
    else
        check "$format: scaled editor opens" 1
    fi

    # --- the menu's View > Size resizes the window, and back ---------------------------
    # The menu is walked with keys: down to View, into it, down to Size, into it (its first
    # item, 75 %, lit), down to the size wanted.
    if start_host "$format-menu-size" "$plugin" 1 && wmenu=$(editor_window 1); then
        for _ in 1 2; do
            choose_size "$wmenu" 4
            wz=$(editor_size=1248x1394 editor_window 1) && break
        done
        [[ -n "$wz" ]]; check "$format: View > Size > 200 % makes the window 1248x1394" $?
        if [[ -n "$wz" ]]; then
            shot_until_pixel "$wz" "$shots/$format-menu-200.png" 940 1000 'r < 140 && r >= b && (r + g + b) > 20'
            check "$format: the editor fills it ($r $g $b)" $?
            for _ in 1 2; do
                choose_size "$wz" 1
                wb=$(editor_window 1) && break
            done
            [[ -n "$wb" ]]; check "$format: View > Size > 100 % makes it 624x697 again" $?
        fi
        editor_host_stop; check "$format: host quits cleanly after resizing" $?
    else
        check "$format: editor opens for the size menu" 1
    fi
    rm -f "$XDG_CONFIG_HOME/Pelmoria/settings.xml"

    # --- two instances, closed and reopened in either order --------------------------
    for order in "1 2" "2 1"; do
        start_host "$format-two" "$plugin" 2 && [[ -n "$(editor_window 1)" && -n "$(editor_window 2)" ]]
        check "$format: two editors open" $?
        set -- $order
        editor_host_send close "$1"
        editor_window_gone "$1"; check "$format: editor $1 closed" $?
        left=$(editor_window "$2")
        [[ -n "$left" ]]; check "$format: editor $2 still open" $?
        [[ -n "$left" ]] && screenshot "$left" "$shots/$format-left-open.png"
        editor_host_send open "$1"
        [[ -n "$(editor_window "$1")" ]]; check "$format: editor $1 reopened" $?
        editor_host_send close "$2"
        editor_host_send close "$1"
        editor_host_stop; check "$format: closing $order leaves the host sound" $?
        ! grep -qi "X Error\|BadAtom\|BadWindow" "$shots/$format-two.log"; check "$format: no X errors ($order)" $?
    done
done

checks_done
