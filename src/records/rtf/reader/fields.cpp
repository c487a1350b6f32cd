// Fields: a HYPERLINK field's instruction gives its result's link target.
#include <QStringList>

#include "records/rtf/reader/reader.h"

namespace tally::rtf::detail {

// HYPERLINK "target" [\l "place"] [\o "tip"] ...: the target, or "#place" for a place in the
// document. Other fields keep their result as plain text.
void Reader::endFieldInstruction() {
    const QString inst = fldInst_.trimmed();
    fldInst_.clear();
    QStringList args;
    QString cur;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < inst.size(); ++i) {
        const QChar c = inst[i];
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u'\\' && quoted && i + 1 < inst.size() && inst[i + 1] == u'\\') {
            cur += c;
            ++i;
        } else if (c.isSpace() && !quoted) {
            if (any || !cur.isEmpty()) {
                args << cur;
            }
            cur.clear();
            any = false;
        } else {
            cur += c;
        }
    }
    if (any || !cur.isEmpty()) {
        args << cur;
    }
    if (args.isEmpty() || args.front().compare(u"HYPERLINK", Qt::CaseInsensitive) != 0) {
        return;
    }
    QString target, place;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.compare(u"\\l", Qt::CaseInsensitive) == 0 && i + 1 < args.size()) {
            place = args[++i];
        } else if (a.startsWith(u'\\')) {
            const bool takesValue = a.size() == 2 && QStringView(u"otm").contains(a[1].toLower());
            if (takesValue && a[1].toLower() != u'm') {
                ++i;
            }
        } else if (target.isEmpty()) {
            target = a;
        }
    }
    if (!place.isEmpty()) {
        target += u'#' + place;
    }
    // Control characters and the ones RTF writes as control symbols are no part of a target.
    target.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || u == 0x7F || u == 0xA0 || u == 0xAD || u == 0x2011 || u == 0x2028 ||
               u == 0x2029 || u == 0xFFFC || u == 0xFDD0 || u == 0xFDD1;
    });
    state().fieldHref = target;
}

}  // namespace tally::rtf::detail
