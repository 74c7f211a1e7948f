# Shared by the real-window tests (tests/host/editor_windows.sh, tests/desktop/desktop_device.sh):
# walks the editor's menu to View > Size with keys. JUCE names its menu windows "menu" (a
# submenu adds one), so each key waits for its menu to be there; on a busy machine a key
# sent before its menu goes to the editor instead. Source it; it sets no shell options.
#
#   open_menus                 how many menu windows are showing
#   choose_size WINDOW DOWNS   opens the menu over WINDOW and picks View > Size, DOWNS sizes
#                              below the first (75 %); false if a menu did not appear

open_menus() {
    xdotool search --onlyvisible --name '^menu$' 2> /dev/null | wc -l
}

_wait_for_menus() { # _wait_for_menus COUNT: up to 5 s
    for _ in $(seq 1 50); do
        (( $(open_menus) >= $1 )) && return 0
        sleep 0.1
    done
    return 1
}

choose_size() {
    # Menus left open by an attempt before are closed first.
    for _ in 1 2 3 4; do
        (( $(open_menus) == 0 )) && break
        timeout 5 xdotool key Escape
        sleep 0.3
    done
    timeout 5 xdotool mousemove --window "$1" 300 400 click 3
    _wait_for_menus 1 || return 1
    timeout 5 xdotool key Down Down Down Right
    _wait_for_menus 2 || return 1
    timeout 5 xdotool key Down Down Right
    _wait_for_menus 3 || return 1
    for _ in $(seq 1 "$2"); do timeout 5 xdotool key Down; done
    sleep 0.2
    timeout 5 xdotool key Return
}
