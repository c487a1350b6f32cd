// Pictures (\pict): PNG and JPEG drawn, other kinds shown as a placeholder box of their
// size; the bytes and the file's own words are kept for the save.
#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include "records/rtf/reader/reader.h"

namespace tally::rtf::detail {

void Reader::startPicture() {
    pictHeader_.clear();
    pictData_.clear();
    pictKind_.clear();
    pictNibble_ = -1;
    picw_ = pich_ = picwGoal_ = pichGoal_ = 0;
    scaleX_ = scaleY_ = 100;
}

void Reader::pictWord(const WordEntry* e, const Token& t) {
    const auto keep = [&] {
        if (pictHeader_.size() < 1024) {
            pictHeader_ += '\\' + t.word.toByteArray();
            if (t.hasParam) {
                pictHeader_ += QByteArray::number(t.param);
            }
        }
    };
    if (e == nullptr) {
        keep();  // \picbmp, \picbpp, \bliptag, \wbmbitspixel ...: written back as they were
        return;
    }
    const int v = t.hasParam ? std::clamp(t.param, 0, 1 << 24) : 0;
    switch (e->id) {
        case ControlWord::PictKind:
            pictKind_ = QString::fromLatin1(t.word);
            keep();
            break;
        case ControlWord::Picw:
            picw_ = v;
            keep();
            break;
        case ControlWord::Pich:
            pich_ = v;
            keep();
            break;
        case ControlWord::PicwGoal:
            picwGoal_ = v;
            break;
        case ControlWord::PichGoal:
            pichGoal_ = v;
            break;
        case ControlWord::PicScaleX:
            scaleX_ = v > 0 ? v : 100;
            break;
        case ControlWord::PicScaleY:
            scaleY_ = v > 0 ? v : 100;
            break;
        default:
            keep();
            break;
    }
}

void Reader::insertPicture() {
    if (pictKind_.isEmpty() && pictData_.isEmpty()) {
        return;
    }
    const bool bitmap = pictKind_ == u"pngblip" || pictKind_ == u"jpegblip";
    QSize natural;
    if (bitmap) {
        QBuffer buf(&pictData_);
        buf.open(QIODevice::ReadOnly);
        natural = QImageReader(&buf).size();
    }
    // \picw and \pich: pixels for bitmaps, hundredths of a millimetre for metafiles.
    const bool pixels = bitmap || pictKind_ == u"dibitmap" || pictKind_ == u"wbitmap";
    qreal w = picwGoal_ > 0
                  ? twipsToPixels(picwGoal_)
                  : (picw_ > 0 ? (pixels ? picw_ : picw_ * 96.0 / 2540.0) : natural.width());
    qreal h = pichGoal_ > 0
                  ? twipsToPixels(pichGoal_)
                  : (pich_ > 0 ? (pixels ? pich_ : pich_ * 96.0 / 2540.0) : natural.height());
    w = std::clamp(w * scaleX_ / 100.0, 1.0, qreal{kMaxPicturePixels});
    h = std::clamp(h * scaleY_ / 100.0, 1.0, qreal{kMaxPicturePixels});

    QTextImageFormat f = charFormat(state().chr).toCharFormat().toImageFormat();
    f.setObjectType(QTextFormat::ImageObject);
    f.setWidth(w);
    f.setHeight(h);
    f.setProperty(kPictHeader, pictHeader_);
    f.setProperty(kPictData, pictData_);
    if (bitmap && natural.isValid()) {
        const QByteArray hash = QCryptographicHash::hash(pictData_, QCryptographicHash::Sha1);
        const QString name = QStringLiteral("tally-picture:") + QString::fromLatin1(hash.toHex());
        doc_->addResource(QTextDocument::ImageResource, QUrl(name), pictData_);
        f.setName(name);
    } else {
        // Not drawable here (a metafile, or an image that does not decode): a placeholder
        // box of its size, the picture itself kept for the save.
        QString kind = pictKind_;
        kind.remove(QStringLiteral("blip"));
        kind = kind.startsWith(u"wmetafile") ? QStringLiteral("WMF")
               : kind.isEmpty()              ? QStringLiteral("Unknown")
                                             : kind.toUpper();
        const QSize size(qRound(w), qRound(h));
        const auto key = std::make_pair(kind, std::make_pair(size.width(), size.height()));
        auto it = placeholders_.find(key);
        if (it == placeholders_.end()) {
            const bool shared = placeholders_.size() >= kMaxPlaceholders;
            const QSize drawn = shared ? QSize(64, 48) : size.boundedTo(QSize(1024, 1024));
            const QString name = QStringLiteral("tally-placeholder:%1:%2x%3")
                                     .arg(kind)
                                     .arg(shared ? 0 : size.width())
                                     .arg(shared ? 0 : size.height());
            doc_->addResource(QTextDocument::ImageResource, QUrl(name),
                              placeholderImage(kind, drawn));
            it = placeholders_.emplace(key, name).first;
        }
        f.setName(it->second);
    }
    // The picture is content of the paragraph it sits in.
    resolveListText();
    enterDepth(state().para.depth());
    if (pendingPar_) {
        materializeParagraph();
    }
    flushRun();
    cursor_.insertText(QString(QChar(0xFFFC)), f);
    blockHasContent_ = true;
    blockPara_ = state().para;
}

}  // namespace tally::rtf::detail
