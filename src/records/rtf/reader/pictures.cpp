// Pictures: \pict as it stands in the text, and the picture of a shape (\shp), which Word and
// LibreOffice write for an image anchored to a paragraph or a character, or held as a drawing
// object (then inside a SHAPE field). PNG and JPEG are drawn, other kinds shown as a
// placeholder box of their size; the bytes and the file's own words are kept for the save. The
// pane has no floating frames, so a shape's picture is shown inline where the shape stands, at
// the shape's size.
#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include "records/rtf/reader/reader.h"

namespace tally::rtf::detail {

void Reader::pictWord(const WordEntry* e, const Token& t) {
    Picture& p = pict_;
    const auto keep = [&] {
        if (p.header.size() < 1024) {
            p.header += '\\' + t.word.toByteArray();
            if (t.hasParam) {
                p.header += QByteArray::number(t.param);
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
            p.kind = QString::fromLatin1(t.word);
            keep();
            break;
        case ControlWord::Picw:
            p.picw = v;
            keep();
            break;
        case ControlWord::Pich:
            p.pich = v;
            keep();
            break;
        case ControlWord::PicwGoal:
            p.picwGoal = v;
            break;
        case ControlWord::PichGoal:
            p.pichGoal = v;
            break;
        case ControlWord::PicScaleX:
            p.scaleX = v > 0 ? v : 100;
            break;
        case ControlWord::PicScaleY:
            p.scaleY = v > 0 ? v : 100;
            break;
        default:
            keep();
            break;
    }
}

void Reader::pictBytes(QByteArrayView data) {
    for (const char c : data) {
        const int d = hexValue(c);
        if (d < 0) {
            continue;
        }
        if (pict_.nibble < 0) {
            pict_.nibble = d;
        } else {
            pict_.data.append(static_cast<char>(pict_.nibble * 16 + d));
            pict_.nibble = -1;
        }
    }
}

// A \pict group has ended. In a shape's property it is the shape's picture (pib) or fill
// (fillBlip), shown when the shape ends; anywhere else it is shown here.
void Reader::endPicture() {
    if (state().dest != Dest::ShapeValue) {
        insertPicture(pict_, {});
    } else if (shape_.property == u"pib") {
        shape_.picture = std::move(pict_);
    } else if (shape_.property == u"fillBlip") {
        shape_.fill = std::move(pict_);
    }
    pict_ = Picture{};
}

// Shape words: the shape's box (\shpleft ... in twips) and its properties (\sp, with the name
// in \sn and the value in \sv); true when e was one.
bool Reader::shapeWord(const WordEntry* e, const Token& t) {
    GroupState& g = state();
    const int v = clampTwips(t);
    switch (e->id) {
        case ControlWord::ShpLeft:
            shape_.left = v;
            return true;
        case ControlWord::ShpRight:
            shape_.right = v;
            return true;
        case ControlWord::ShpTop:
            shape_.top = v;
            return true;
        case ControlWord::ShpBottom:
            shape_.bottom = v;
            return true;
        case ControlWord::ShpProperty:
            g.dest = Dest::ShapeProperty;
            return true;
        case ControlWord::ShpName:
            if (g.dest == Dest::ShapeProperty) {
                g.dest = Dest::ShapeName;
                shape_.property.clear();
            }
            return true;
        case ControlWord::ShpValue:
            if (g.dest == Dest::ShapeProperty) {
                g.dest = Dest::ShapeValue;
            }
            return true;
        case ControlWord::Pict:
            if (g.dest == Dest::ShapeValue) {
                g.dest = Dest::Pict;
                pict_ = Picture{};
            }
            return true;
        default:
            return false;
    }
}

// A shape has ended: its picture, or the picture it is filled with, at the shape's size.
void Reader::endShape() {
    Shape s = std::move(shape_);
    shape_ = Shape{};
    const Picture& p = !s.picture.data.isEmpty() ? s.picture : s.fill;
    if (p.data.isEmpty()) {
        return;  // a drawing, a text box, a line: nothing the pane can show
    }
    QSizeF size;
    if (s.right > s.left && s.bottom > s.top) {
        size = QSizeF(twipsToPixels(s.right - s.left), twipsToPixels(s.bottom - s.top));
    }
    insertPicture(p, size);
}

// The size a picture is shown at: its goal size (\picwgoal, in twips) or its source size
// (\picw: pixels for bitmaps, hundredths of a millimetre for metafiles) or the image's own,
// times its scale.
QSizeF pictureSize(const Picture& p, QSize natural) {
    const bool pixels = p.kind == u"pngblip" || p.kind == u"jpegblip" || p.kind == u"dibitmap" ||
                        p.kind == u"wbitmap";
    const qreal w = p.picwGoal > 0 ? twipsToPixels(p.picwGoal)
                                   : (p.picw > 0 ? (pixels ? p.picw : p.picw * 96.0 / 2540.0)
                                                 : natural.width());
    const qreal h = p.pichGoal > 0 ? twipsToPixels(p.pichGoal)
                                   : (p.pich > 0 ? (pixels ? p.pich : p.pich * 96.0 / 2540.0)
                                                 : natural.height());
    return {w * p.scaleX / 100.0, h * p.scaleY / 100.0};
}

// The image resource a picture shows: the picture itself where it decodes, else a placeholder
// box of its size.
QString Reader::pictureImage(const Picture& p, bool drawable, QSize size) {
    if (drawable) {
        const QByteArray hash = QCryptographicHash::hash(p.data, QCryptographicHash::Sha1);
        QString name = QStringLiteral("tally-picture:") + QString::fromLatin1(hash.toHex());
        doc_->addResource(QTextDocument::ImageResource, QUrl(name), p.data);
        return name;
    }
    QString kind = p.kind;
    kind.remove(QStringLiteral("blip"));
    kind = kind.startsWith(u"wmetafile") ? QStringLiteral("WMF")
           : kind.isEmpty()              ? QStringLiteral("Unknown")
                                         : kind.toUpper();
    const auto key = std::make_pair(kind, std::make_pair(size.width(), size.height()));
    auto it = placeholders_.find(key);
    if (it == placeholders_.end()) {
        const bool shared = placeholders_.size() >= kMaxPlaceholders;
        const QSize drawn = shared ? QSize(64, 48) : size.boundedTo(QSize(1024, 1024));
        const QString name = QStringLiteral("tally-placeholder:%1:%2x%3")
                                 .arg(kind)
                                 .arg(shared ? 0 : size.width())
                                 .arg(shared ? 0 : size.height());
        doc_->addResource(QTextDocument::ImageResource, QUrl(name), placeholderImage(kind, drawn));
        it = placeholders_.emplace(key, name).first;
    }
    return it->second;
}

// Shows picture p in the text at the cursor, at size (in pixels) where that is given, else at
// the size the picture says.
void Reader::insertPicture(const Picture& p, QSizeF size) {
    if (p.kind.isEmpty() && p.data.isEmpty()) {
        return;
    }
    const bool bitmap = p.kind == u"pngblip" || p.kind == u"jpegblip";
    QSize natural;
    if (bitmap) {
        QByteArray data = p.data;
        QBuffer buf(&data);
        buf.open(QIODevice::ReadOnly);
        natural = QImageReader(&buf).size();
    }
    if (size.isEmpty()) {
        size = pictureSize(p, natural);
    }
    const qreal w = std::clamp(size.width(), 1.0, qreal{kMaxPicturePixels});
    const qreal h = std::clamp(size.height(), 1.0, qreal{kMaxPicturePixels});

    QTextImageFormat f = charFormat(state().chr).toCharFormat().toImageFormat();
    f.setObjectType(QTextFormat::ImageObject);
    f.setWidth(w);
    f.setHeight(h);
    f.setProperty(kPictHeader, p.header);
    f.setProperty(kPictData, p.data);
    f.setName(pictureImage(p, bitmap && natural.isValid(), QSize(qRound(w), qRound(h))));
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
