# The Debian package, built by `cpack -G DEB` in a build tree (scripts/package.sh does it all).
# Its contents are exactly what `cmake --install` installs, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallymoor)
set(CPACK_PACKAGE_VENDOR "Tallymoor developers")
set(CPACK_PACKAGE_CONTACT "${TALLY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep the records of a small business")
set(CPACK_PACKAGE_DESCRIPTION [=[
Tallymoor keeps the records of a small business. Vendors, customers,
employees, inventory, contacts, sales prospects, appointments, sales, income
and expenses each have a record editor with a notes pane; checking accounts,
payroll, loans and investments each have a ledger with a grid; six small
calculators add up weeks, months and quarters of income and expenses.
.
Everything lives in fourteen dBASE III tables in one data folder, ~/Tally,
which other dBASE programs can read and write too. The tallydb tool sets up
the folder, exchanges tables with spreadsheets as CSV, checks and repairs
them and restores deleted records.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripPackage.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALLY_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries by dpkg-shlibdeps; beside them what the program needs but does not link: the
# fonts that stand in for the forms' own (scripts/deps.sh RUN_PKGS lists the same), and
# Qt's translations for the dialogs' standard buttons.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-urw-base35, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
