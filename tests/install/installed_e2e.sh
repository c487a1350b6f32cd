#!/usr/bin/env bash
# End to end, as a user would after installing the package: the programs of an extracted
# package root, an empty HOME, a private X server with openbox. Starts the program the way its
# desktop entry does; the first run asks to create the data folder and Enter answers Yes. The
# Vendors editor then takes a new record (Add, a name, Close), Exit ends the program, and the
# installed tallydb reads the record back.
#
# usage: installed_e2e.sh ROOT VERSION [ARTIFACT_DIR]
#   ROOT: where the package was extracted (dpkg -x); VERSION: the version it must report.
# Exit 77 (skipped) when Xvfb, openbox or xdotool is missing.
set -u

root=${1:?usage: installed_e2e.sh ROOT VERSION [ARTIFACT_DIR]}
version=${2:?usage: installed_e2e.sh ROOT VERSION [ARTIFACT_DIR]}
artifacts=${3:-}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/e2e.sh
. "$here/../support/e2e.sh"
e2e_init installed-e2e "$artifacts" Xvfb openbox xdotool xwininfo xprop

# Nothing of the build or of the user's own set-up: the installed programs first on PATH,
# Qt and the fonts from the system, the empty home e2e_init made.
export PATH="$root/usr/bin:/usr/bin:/bin"
unset LD_LIBRARY_PATH

[ "$(command -v tallymoor)" = "$root/usr/bin/tallymoor" ] || fail "tallymoor is not in $root/usr/bin"
[ "$(command -v tallydb)" = "$root/usr/bin/tallydb" ] || fail "tallydb is not in $root/usr/bin"

# --version needs no display.
out=$(env -u DISPLAY tallymoor --version 2>&1) || fail "tallymoor --version failed: $out"
[ "$out" = "tallymoor $version" ] || fail "tallymoor --version printed '$out', not 'tallymoor $version'"
out=$(tallydb --version 2>&1) || fail "tallydb --version failed: $out"
[ "$out" = "tallydb $version" ] || fail "tallydb --version printed '$out', not 'tallydb $version'"

# The desktop entry's command line.
entry="$root/usr/share/applications/tallymoor.desktop"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -n "$exec_line" ] || fail "$entry has no Exec line"

[ -e "$HOME/Tally" ] && fail "the new HOME already holds a data folder"

e2e_start_x
# shellcheck disable=SC2086  # the Exec line is a command with its arguments
e2e_start_app $exec_line
e2e_wait_window main '^Tallymoor v3\.12$'

# The first run: the question over the main window; Enter presses its default button, Yes.
e2e_answer_first_run
e2e_main_geometry "$main"

# On the new folder the Vendors editor (SSCommand1) opens without a data error; Add, a name
# typed into NAME and Close store a record.
e2e_open_vendors
e2e_add_vendor "Installed Supply"
# Close (Command1) lies at 5640, 4440 (3735 x 495) on the editor.
click_at $((ed_x + $(px 7507))) $((ed_y + $(px 4687)))

# Exit: the toolbar's last button (SSCommand13, left 5040); the program ends with status 0.
e2e_wait_active "$main"
e2e_toolbar 5040
e2e_wait_exit 60
[ "$app_status" -eq 0 ] || fail "the program ended with status $app_status: $(cat "$E2E_WORK/app.log")"

csv=$(tallydb export "$HOME/Tally/Vendors.dbf" 2>&1) || fail "tallydb export failed: $csv"
echo "$csv"
case "$csv" in
    *"Installed Supply"*) ;;
    *) fail "the vendor typed into the installed program was not stored" ;;
esac
echo "PASS"
