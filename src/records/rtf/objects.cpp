// Hidden-text objects and picture placeholders.
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextObjectInterface>

#include "records/rtf/docprops.h"

namespace tally::rtf {
namespace {

class HiddenTextHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    // Qt asks this size for the object's character while laying out a line; zero width and height
    // leave the text around it unmoved.
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat&) override { return {0, 0}; }
    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

}  // namespace

// The document is the handler's parent and deletes it. Calling documentLayout() creates a layout
// when the document has none yet.
void registerObjectHandlers(QTextDocument* doc) {
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    if (layout->handlerForObject(kHiddenTextObject) == nullptr) {
        layout->registerHandler(kHiddenTextObject, new HiddenTextHandler(doc));
    }
}

QImage placeholderImage(const QString& kind, QSize size) {
    // At least 8 by 8, so that the frame and the cross have room.
    QImage img(size.expandedTo(QSize(8, 8)), QImage::Format_RGB32);
    img.fill(QColor(0xEE, 0xEE, 0xEE));
    QPainter p(&img);
    p.setPen(QColor(0x80, 0x80, 0x80));
    // drawRect() covers one pixel more than the rectangle's size, so it is shrunk to stay inside
    // the image.
    p.drawRect(img.rect().adjusted(0, 0, -1, -1));
    p.drawLine(img.rect().topLeft(), img.rect().bottomRight());
    p.drawLine(img.rect().bottomLeft(), img.rect().topRight());
    const QString label = kind + QStringLiteral(" picture");
    QFont f = p.font();
    // A sixth of the height within limits: 60 pixels give 10, 300 give 14.
    f.setPixelSize(std::clamp(img.height() / 6, 6, 14));
    p.setFont(f);
    const QRect text = p.fontMetrics().boundingRect(label).adjusted(-3, -1, 3, 1);
    // A label that would reach the frame is left out.
    if (text.width() < img.width() - 4 && text.height() < img.height() - 4) {
        QRect box = text;
        box.moveCenter(img.rect().center());
        p.fillRect(box, QColor(0xEE, 0xEE, 0xEE));
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawText(box, Qt::AlignCenter, label);
    }
    p.end();
    return img;
}

}  // namespace tally::rtf

#include "objects.moc"
