#!/usr/bin/env bash
# End-to-end: what a screen reader hears of the program's windows, through AT-SPI on the real
# program under Xvfb and openbox. The main window is a frame named by its caption; the About
# box a dialog named "About Tallymoor"; the account chooser a frame "Account Manager!" whose
# buttons are named by their frames and whose drop shadows are unnamed images, never named
# like the buttons beside them. No window of the program is a nameless "filler".
#
# usage: windows_atspi.sh <tallymoor executable> [<folder for a screenshot on failure>]
# Exit 77 (skipped) when Xvfb, openbox, xdotool, D-Bus, the AT-SPI bus or Python's pyatspi
# (Debian's at-spi2-core and python3-pyatspi) are missing.
set -u

app=${1:?usage: windows_atspi.sh <tallymoor> [<artifact folder>]}
artifacts=${2:-}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../support/e2e.sh
. "$here/../../support/e2e.sh"
e2e_session_bus "$0" "$@"
e2e_init shell-windows-atspi-e2e "$artifacts" Xvfb openbox xdotool xwininfo
e2e_need_atspi
# A data folder, so that no first-run question comes up.
mkdir -p "$HOME/Tally"

e2e_start_x
e2e_start_atspi "$app"

# hear WHAT: runs the check of that name on the program's windows, polling for up to 60 s
# until it holds; prints what was heard.
hear() {
    "$python" - "$1" <<'PY' >"$E2E_WORK/heard.txt" 2>&1 || { cat "$E2E_WORK/heard.txt"; fail "AT-SPI: $1"; }
import sys, time
import pyatspi

what = sys.argv[1]

def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)

def windows():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name.lower() == "tallymoor":
            return [w for w in app if w is not None and
                    w.getState().contains(pyatspi.STATE_SHOWING)]
    return []

def check():
    shown = windows()
    heard = [(w.getRoleName(), w.name) for w in shown]
    for role, name in heard:
        if role == "filler" or not name:
            return "a window is heard as %s %r: %r" % (role, name, heard)
    if ("frame", "Tallymoor v3.12") not in heard:
        return "no frame 'Tallymoor v3.12' among %r" % heard
    if what == "about":
        return None if ("dialog", "About Tallymoor") in heard else "no About dialog: %r" % heard
    chooser = [w for w in shown if w.name == "Account Manager!"]
    if not chooser or chooser[0].getRoleName() != "frame":
        return "no frame 'Account Manager!' among %r" % heard
    buttons, images = [], []
    for node in walk(chooser[0]):
        role = node.getRole()
        if role == pyatspi.ROLE_PUSH_BUTTON:
            buttons.append(node.name)
        elif role == pyatspi.ROLE_IMAGE:
            images.append(node.name)
    if buttons != ["Checking", "Payroll", "Loans", "Investments", "Close"]:
        return "chooser buttons heard as %r" % buttons
    if len(images) < 12 or any(images):
        return "the shadows and pictures are heard as %r" % images
    return None

problem = "nothing heard"
for _ in range(300):
    problem = check()
    if problem is None:
        break
    time.sleep(0.2)
print("heard:", [(w.getRoleName(), w.name) for w in windows()])
sys.exit(problem)
PY
    cat "$E2E_WORK/heard.txt"
}

about_gone() { ! xdotool search --onlyvisible --name '^About Tallymoor$' >/dev/null 2>&1; }

# Help > About from the keyboard, then OK! by Enter.
xdotool key --clearmodifiers alt+h Down Return
e2e_wait_window about '^About Tallymoor$'
hear about
wait_until 60 e2e_activate "$about" || fail "the About box did not become active"
xdotool key --clearmodifiers Return
wait_until 60 about_gone || fail "Enter did not close the About box"

# The account chooser, from its toolbar button (4200).
wait_until 60 e2e_activate "$main" || fail "the main window did not become active again"
e2e_toolbar 4200
e2e_wait_window chooser '^Account Manager!$'
hear chooser
echo "PASS"
