#!/usr/bin/env bash
# End-to-end: signals end the real program under Xvfb and openbox as Exit would, asking
# nothing. It is started with Qt's standard options, as a desktop may start it.
#
# 1. SIGTERM with a name typed into a new record of the Vendors editor, and notes typed into
#    its notes pane, both unsaved: the program ends by the signal within a few seconds,
#    dbfdump reads the new vendor from the table, and standard error says the notes were not
#    saved.
# 2. SIGHUP while the first run's modal question is open (an empty HOME): the program ends by
#    the signal, and nothing was created.
#
# usage: signals.sh <tallymoor executable> [<folder for a screenshot on failure>]
# Exit 77 (skipped) when Xvfb, openbox, xdotool or the shapelib tools are missing.
set -u

app=${1:?usage: signals.sh <tallymoor> [<artifact folder>]}
artifacts=${2:-}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../support/e2e.sh
. "$here/../../support/e2e.sh"
e2e_init app-signals "$artifacts" Xvfb openbox xdotool xwininfo dbfcreate dbfdump

e2e_start_x

# 1. SIGTERM stores the typed record.
mkdir -p "$HOME/Tally"
(cd "$HOME/Tally" &&
    dbfcreate Vendors -s NAME 20 -s ADDRESS 20 -s CITY 20 -s STATE 20 -s ZIP 20 -s PHONE 24) \
    >/dev/null || fail "could not make the Vendors table"
e2e_start_main "$app" -style Fusion -session 1f2e3d_4c5b -reverse
grep -q 'Unknown option' "$E2E_WORK/app.log" && fail "Qt's options were refused"
e2e_open_vendors
# A new vendor, then a note in the editor's notes pane (RichTextBox1 at 120, 2400).
e2e_add_vendor "Signal Supply"
click_at $((ed_x + $(px 1500))) $((ed_y + $(px 3000)))
xdotool type --delay 20 "Call back on Monday"
e2e_settle
[ "$(cd "$HOME/Tally" && dbfdump Vendors.dbf | wc -l)" -eq 1 ] || fail "the record was stored early"

kill -TERM "$app_pid"
e2e_wait_exit 60
[ "$app_status" -eq $((128 + 15)) ] || fail "the program ended with status $app_status, not by SIGTERM"
dump=$(cd "$HOME/Tally" && dbfdump Vendors.dbf)
echo "$dump"
case "$(echo "$dump" | awk 'NR == 2')" in
    "Signal Supply"*) ;;
    *) fail "SIGTERM did not store the new vendor: $dump" ;;
esac
grep -q 'The notes of Vendors had changes not saved to a file' "$E2E_WORK/app.log" ||
    fail "the unsaved notes were not reported: $(cat "$E2E_WORK/app.log")"

# 2. SIGHUP with the first run's question open.
rm -rf "$HOME/Tally"
e2e_start_app "$app"
e2e_wait_window question '^Tallymoor$'
kill -HUP "$app_pid"
e2e_wait_exit 60
[ "$app_status" -eq $((128 + 1)) ] || fail "the program ended with status $app_status, not by SIGHUP"
[ -e "$HOME/Tally" ] && fail "the data folder was created though nobody answered"
echo "PASS"
