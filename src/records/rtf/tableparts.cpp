// Long tables held as parts (docprops.h): the joints between the parts.
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>

#include <algorithm>
#include <vector>

#include "records/rtf/docprops.h"

namespace tally::rtf {

namespace {

struct Joint {
    QTextTable* before = nullptr;
    QTextTable* after = nullptr;
};

// The parts on either side of b, where b is a joint: an empty paragraph right after a table
// and right before a table that continues it, all three in the same frame.
Joint jointAt(const QTextBlock& b) {
    if (!b.isValid() || b.length() != 1 || b.position() == 0) {
        return {};
    }
    const QTextDocument* doc = b.document();
    auto* after = qobject_cast<QTextTable*>(doc->frameAt(b.position() + 1));
    if (after == nullptr || after->firstPosition() != b.position() + 1 ||
        !after->format().boolProperty(kTableContinued)) {
        return {};
    }
    // The innermost frame before b; the part is the one of its frames that ends right there.
    QTextFrame* before = doc->frameAt(b.position() - 1);
    while (before != nullptr && before->lastPosition() + 1 != b.position()) {
        before = before->parentFrame();
    }
    auto* part = qobject_cast<QTextTable*>(before);
    if (part == nullptr || part->parentFrame() != after->parentFrame()) {
        return {};
    }
    return {part, after};
}

}  // namespace

QTextTable* continuationAfter(const QTextBlock& b) {
    return jointAt(b).after;
}

QTextTable* partBefore(const QTextBlock& b) {
    return jointAt(b).before;
}

bool isTableJoint(const QTextBlock& b) {
    return jointAt(b).before != nullptr;
}

namespace {

// The positions of the joints before the parts that begin from `from` to `to` in frame and the
// frames in it.
void collectJoints(const QTextFrame* frame, int from, int to, std::vector<int>* out) {
    const QTextDocument* doc = frame->document();
    for (QTextFrame* child : frame->childFrames()) {
        if (child->lastPosition() < from || child->firstPosition() > to) {
            continue;
        }
        if (child->firstPosition() >= from && qobject_cast<QTextTable*>(child) != nullptr &&
            child->format().boolProperty(kTableContinued) &&
            isTableJoint(doc->findBlock(child->firstPosition() - 1))) {
            out->push_back(child->firstPosition() - 1);
        }
        collectJoints(child, from, to, out);
    }
}

}  // namespace

QString plainText(const QTextDocument& doc) {
    const QString text = doc.toPlainText();
    std::vector<int> joints;
    collectJoints(doc.rootFrame(), 0, doc.characterCount(), &joints);
    std::sort(joints.begin(), joints.end());
    // The text holds a character for each of the document's; at a joint's position, the break
    // before the next part's first cell goes: the one after the part's last cell stays, as
    // between two rows of one table.
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (const int at : joints) {
        if (at < text.size() && text.at(at) == u'\n') {
            out += QStringView(text).sliced(from, at - from);
            from = at + 1;
        }
    }
    out += QStringView(text).sliced(from);
    return out;
}

QString plainText(const QTextDocumentFragment& fragment) {
    QTextDocument doc;
    QTextCursor(&doc).insertFragment(fragment);
    return plainText(doc);
}

void hideTableJoints(QTextDocument* doc, int from, int to) {
    std::vector<int> joints;
    collectJoints(doc->rootFrame(), from, to, &joints);
    for (const int at : joints) {
        doc->findBlock(at).setVisible(false);
        doc->markContentsDirty(at, 1);
    }
}

}  // namespace tally::rtf
