#!/usr/bin/env bash
# End-to-end: what a screen reader hears of the vendors editor, through AT-SPI, the desktop's
# accessibility bus, on the real program under Xvfb and openbox. The editor's window is named
# "Vendors"; its boxes are spoken by their field names in field order, then the notes pane;
# its buttons by their captions without the access key; the data control's arrows by what
# they do.
#
# usage: vendors_atspi.sh <tallymoor executable> [<folder for a screenshot on failure>]
# Exit 77 (skipped) when Xvfb, openbox, xdotool, D-Bus, the AT-SPI bus or Python's pyatspi
# (Debian's at-spi2-core and python3-pyatspi) are missing.
set -u

app=${1:?usage: vendors_atspi.sh <tallymoor> [<artifact folder>]}
artifacts=${2:-}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../support/e2e.sh
. "$here/../../support/e2e.sh"
e2e_session_bus "$0" "$@"
e2e_init records-atspi-e2e "$artifacts" Xvfb openbox xdotool xwininfo dbfcreate dbfadd
e2e_need_atspi

mkdir -p "$HOME/Tally"
(
    cd "$HOME/Tally" &&
        dbfcreate Vendors -s NAME 20 -s ADDRESS 20 -s CITY 20 -s STATE 20 -s ZIP 20 -s PHONE 24 &&
        dbfadd Vendors.dbf "Acme Supply" "1 Main St" "Springfield" "IL" "62701" ""
) >/dev/null || fail "could not make the fixture table"

e2e_start_x
e2e_start_atspi "$app"
e2e_open_vendors

"$python" - <<'PY' >"$E2E_WORK/heard.txt" 2>&1 || { cat "$E2E_WORK/heard.txt"; fail "AT-SPI did not hear the editor as it should"; }
import sys, time
import pyatspi

def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)

pyatspi.setTimeout(60000, 60000)  # calls answered under load too

def heard():
    """The editor's boxes and buttons as the bus tells them, or None before its window."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name.lower() != "tallymoor":
            continue
        for window in app:
            if window is not None and window.name == "Vendors":
                texts, buttons = [], []
                for node in walk(window):
                    role = node.getRole()
                    if role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
                        texts.append(node.name)
                    elif role == pyatspi.ROLE_PUSH_BUTTON:
                        buttons.append(node.name)
                return texts, buttons
    return None

expected = ["NAME", "ADDRESS", "CITY", "STATE", "ZIP", "PHONE", "Notes"]
names = ["Add", "Delete", "Open Text", "Save Text", "Print Text", "Close",
         "First record", "Previous record", "Next record", "Last record"]

def asked():
    """heard(), or None while a node goes away under the walk (the program is still busy)."""
    try:
        return heard()
    except Exception:
        return None

def complete(seen):
    return seen is not None and seen[0] == expected and all(n in seen[1] for n in names)

# The program tells the bus of its widgets as it makes them: ask until the editor is all
# there, for up to a minute.
deadline = time.monotonic() + 60
seen = asked()
while not complete(seen) and time.monotonic() < deadline:
    time.sleep(0.2)
    seen = asked()
if seen is None:
    sys.exit("no window named Vendors on the accessibility bus")
texts, buttons = seen
print("text:", texts)
print("buttons:", buttons)
if texts != expected:
    sys.exit("boxes heard as %r, not %r" % (texts, expected))
for name in names:
    if name not in buttons:
        sys.exit("no button heard as %r among %r" % (name, buttons))
if any("&" in b for b in buttons):
    sys.exit("a button is heard with its access key marker: %r" % buttons)
PY
cat "$E2E_WORK/heard.txt"
echo "PASS"
