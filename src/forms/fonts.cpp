/*
 * Gives Qt an ordered list of replacement families for each design face, through its
 * application-wide substitution table.
 */
#include "forms/fonts.h"

#include <QFont>
#include <QStringList>

namespace tally::forms {

void installFontSubstitutions() {
    struct Mapping {
        const char* design = nullptr;
        QStringList present;
    };
    const Mapping mappings[] = {
        {"MS Sans Serif", {"Liberation Sans", "Nimbus Sans", "DejaVu Sans"}},
        {"Broadview", {"URW Bookman", "C059", "DejaVu Serif"}},
        {"Fitzgerald", {"Z003", "URW Chancery L", "DejaVu Serif"}},
        {"Impact", {"Nimbus Sans Narrow", "Liberation Sans Narrow", "DejaVu Sans Condensed"}},
        {"Moderne", {"URW Gothic", "DejaVu Sans"}},
        {"System", {"Liberation Sans", "DejaVu Sans"}},
    };
    for (const auto& m : mappings) {
        // Qt turns to these families, in list order, when the named face is not installed; an
        // installed "Impact" is still used itself.
        QFont::insertSubstitutions(QString::fromLatin1(m.design), m.present);
    }
}

}  // namespace tally::forms
