#!/usr/bin/env bash
# End-to-end: Open Text of a long note in the real program under Xvfb and openbox. The vendors
# editor opens a note of some megabytes through the file dialog: its progress window shows,
# and Cancel in it leaves the pane as it was; opened again to its end, the pane shows the note.
# Ctrl+End before the pane has laid the note out whole waits for the layout with its progress.
# Then a note that is one long table: shown as soon as it is read, it takes typing while the
# pane lays its rows out in the background, and Exit during that layout ends the program
# cleanly (status 0; an AddressSanitizer build would end otherwise on any fault).
#
# usage: vendors_long_note.sh <tallymoor executable> [<folder for a screenshot on failure>]
# Exit 77 (skipped) when Xvfb, openbox, xdotool, xclip or the shapelib tools are missing.
set -u

app=${1:?usage: vendors_long_note.sh <tallymoor> [<artifact folder>]}
artifacts=${2:-}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../support/e2e.sh
. "$here/../../support/e2e.sh"
e2e_init records-long-note-e2e "$artifacts" Xvfb openbox xdotool xwininfo xclip dbfcreate dbfadd

mkdir -p "$HOME/Tally"
(
    cd "$HOME/Tally" &&
        dbfcreate Vendors -s NAME 20 -s ADDRESS 20 -s CITY 20 -s STATE 20 -s ZIP 20 -s PHONE 24 &&
        dbfadd Vendors.dbf "Acme Supply" "1 Main St" "Springfield" "IL" "62701" ""
) >/dev/null || fail "could not make the fixture table"

# About 36 MB: 300,000 formatted paragraphs, seconds to read, so that Cancel comes in time.
note="$HOME/long note.rtf"
{
    printf '{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n\\pard First line\\par\r\n'
    awk 'BEGIN { for (i = 0; i < 300000; i++)
        printf "\\pard{\\b Paragraph} %d of a long note, with words enough to fill a line of it\\par\r\n", i }'
    printf '\\pard Last line}'
} >"$note" || fail "could not write the note"

# About 20 MB: one table of 250,000 rows, which takes the pane seconds to lay out.
table="$HOME/long table.rtf"
{
    printf '{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n'
    awk 'BEGIN { for (i = 0; i < 250000; i++)
        printf "\\trowd\\trgaph108\\cellx2000\\cellx5000\\pard\\intbl Row %d\\cell text of row %d\\cell\\row\r\n", i, i }'
    printf '\\pard After the table\\par}'
} >"$table" || fail "could not write the table"

# The selection in the focused control, through the clipboard; tries for a few seconds.
copied_is() {
    local i
    for ((i = 0; i < 10; i++)); do
        e2e_key ctrl+c
        [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ] && return 0
    done
    return 1
}

# The program's windows titled "Open Text" on screen: its progress window (a message box
# would say the open failed).
open_text_windows() { xdotool search --onlyvisible --name '^Open Text$' 2>/dev/null; }
progress_shown() { [ -n "$(open_text_windows)" ]; }
progress_gone() { [ -z "$(open_text_windows)" ]; }

e2e_start_x
e2e_start_main "$app"
e2e_open_vendors

# The editor's pane (RichTextBox1) lies at 120, 2400; Open Text (cmdRefresh) at 2280, 1980,
# 975 x 300.
e2e_vendors_origin
pane_at() { click_at $((ed_x + $(px 600))) $((ed_y + $(px 2600))); }
open_text() {
    click_at $((ed_x + $(px 2767))) $((ed_y + $(px 2130)))
    e2e_wait_window dialog '^Open' 60
    e2e_wait_active "$dialog"
    xdotool type --delay 5 "${1:-$note}"
    e2e_key Return
}

pane_at
xdotool type --delay 20 "kept notes"
e2e_key ctrl+a
copied_is "kept notes" || fail "the pane did not take the typed notes"

# Cancel in the progress window: the pane keeps its notes.
open_text
e2e_wait_window progress '^Open Text$' 60
e2e_activate "$progress"
e2e_key Escape
wait_until 60 progress_gone || fail "Esc did not close the progress window"
e2e_activate "$editor"
pane_at
e2e_key ctrl+a
copied_is "kept notes" || fail "a cancelled Open Text changed the pane"

# Read to its end: the pane shows the note from its first line.
open_text
wait_until 10 progress_shown || true
wait_until 120 progress_gone || fail "the note did not open"
e2e_activate "$editor"
pane_at
e2e_key ctrl+Home shift+End
copied_is "First line" || fail "the pane does not show the note"
# Ctrl+End while the pane still lays the note out: the layout down to the end shows its
# progress in a window of the editor's name, and the cursor is at the end once it is gone.
# (Keys typed while that window is up go to it.)
# (Each wait asks anew: the count in a command's words would be read once, as it is called.)
vendors_windows() { xdotool search --onlyvisible --name '^Vendors$' 2>/dev/null | wc -l; }
layout_window_shown() { [ "$(vendors_windows)" -ge 2 ]; }
layout_window_gone() { [ "$(vendors_windows)" -le 1 ]; }
e2e_key ctrl+End
wait_until 10 layout_window_shown || true
wait_until 120 layout_window_gone || fail "the layout down to the note's end did not end"
e2e_activate "$editor"
e2e_key shift+Home
copied_is "Last line" || fail "the pane does not show the note to its end"

# The long table: shown once read, it takes typing (and its undo) at once, its first rows in
# place while the rest are laid out.
open_text "$table"
wait_until 10 progress_shown || true
wait_until 120 progress_gone || fail "the table did not open"
e2e_activate "$editor"
pane_at
e2e_key Home
xdotool type --delay 20 "Typed "
e2e_key Home shift+End
copied_is "Typed Row 0" || fail "the pane took no typing in the table's first cell"
e2e_key ctrl+z Home shift+End
copied_is "Row 0" || fail "the typing in the table was not undone"

# Close (Command1: 5640, 4440, 3735 x 495), then Exit (SSCommand13, left 5040), the table's
# layout still under way.
click_at $((ed_x + $(px 7507))) $((ed_y + $(px 4687)))
e2e_toolbar 5040
e2e_wait_exit 60
[ "$app_status" = 0 ] || fail "the program ended with status $app_status"
echo "PASS"
