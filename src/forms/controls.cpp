/*
 * Widgets that forms are built from, each adding a few settings to a Qt widget and painting what
 * Qt does not. Places come in as twips and are turned into pixels; mouse positions go out the
 * other way, through emitMove(). Setters either change the Qt property or palette, or store a
 * value and call update() so that paintEvent() reads it later. Colours go through setColorRole(),
 * alignment numbers through horizontal().
 */
#include "forms/controls.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <limits>

#include "forms/twips.h"

namespace tally::forms {

namespace {

// A template because the sender's class has to declare mouseMoved itself. The position is relative
// to the sender, in twips.
template <typename Sender>
void emitMove(Sender* sender, QMouseEvent* event) {
    const QPointF p = event->position();
    Q_EMIT sender->mouseMoved(
        static_cast<int>(event->buttons()), static_cast<int>(event->modifiers()),
        static_cast<float>(pixelsToTwips(p.x())), static_cast<float>(pixelsToTwips(p.y())));
    // Accepting stops Qt from passing the move on to the parent widget, which would otherwise
    // report the same move again in its own coordinates.
    event->accept();
}

// 0 and any unknown number mean left.
Qt::Alignment horizontal(int alignment) {
    switch (alignment) {
        case 1:
            return Qt::AlignRight;
        case 2:
            return Qt::AlignHCenter;
        default:
            return Qt::AlignLeft;
    }
}

// Works on a copy of the palette, so the widget's other colours stay as they were.
void setColorRole(QWidget* w, QPalette::ColorRole role, const QColor& color) {
    QPalette pal = w->palette();
    pal.setColor(role, color);
    w->setPalette(pal);
}

}  // namespace

void placeTwips(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(twipsRect(left, top, width, height));
}

Label::Label(QWidget* parent) : QLabel(parent) {
    setMouseTracking(true);
    // A caption is shown as typed; Qt's automatic detection would take something like "<b>" for
    // markup.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void Label::setCaption(const QString& caption) {
    setText(caption);
    // Only an auto-sized label follows its text; otherwise the size it was placed with stays,
    // whatever the caption's length.
    if (autoSize_) {
        adjustSize();
    }
}

void Label::setForeColor(const QColor& color) {
    setColorRole(this, QPalette::WindowText, color);
}

void Label::setBackColor(const QColor& color) {
    // The palette colour alone is not painted behind a label, so filling has to be on. This also
    // undoes setTransparent().
    setAutoFillBackground(true);
    setColorRole(this, QPalette::Window, color);
}

void Label::setTransparent() {
    setAutoFillBackground(false);
}

void Label::setBorderSingle(bool single) {
    setFrameShape(single ? QFrame::Box : QFrame::NoFrame);
    setLineWidth(1);
}

void Label::setAutoSize(bool on) {
    autoSize_ = on;
    if (on) {
        adjustSize();
    }
}

void Label::setDesignAlignment(int alignment) {
    setAlignment(horizontal(alignment) | Qt::AlignTop);
}

// Swallows the move without reporting it, so a parent panel gets no mouseMoved while the pointer
// is over a label on it.
void Label::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
    setEntryLimit(0);
}

void TextBox::setEntryLimit(int maxLength) {
    limit_ = maxLength;
    // Zero or less means no limit: 0 sets the largest int, since QLineEdit would otherwise stop at
    // its own default of 32767 characters. A limit of 12 sets 12, and text already longer is cut.
    setMaxLength(maxLength > 0 ? maxLength : std::numeric_limits<int>::max());
}

void TextBox::setDesignAlignment(int alignment) {
    setAlignment(horizontal(alignment) | Qt::AlignVCenter);
}

SSPanel::SSPanel(QWidget* parent) : QFrame(parent) {
    setMouseTracking(true);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
}

void SSPanel::setCaption(const QString& caption) {
    caption_ = caption;
    // The panel paints its caption itself; a screen reader learns it from the name.
    setAccessibleName(caption);
    update();
}

void SSPanel::setBackColor(const QColor& color) {
    setAutoFillBackground(true);
    setColorRole(this, QPalette::Window, color);
}

void SSPanel::setCaptionColor(const QColor& color) {
    captionColor_ = color;
    update();
}

void SSPanel::paintEvent(QPaintEvent* event) {
    // The base class draws the raised border first; the caption then goes inside it, as
    // contentsRect() leaves out the frame's width.
    QFrame::paintEvent(event);
    if (!caption_.isEmpty()) {
        QPainter p(this);
        p.setPen(captionColor_);
        p.setFont(font());
        p.drawText(contentsRect(), Qt::AlignCenter, caption_);
    }
}

void SSPanel::mouseMoveEvent(QMouseEvent* event) {
    emitMove(this, event);
}

SSCommand::SSCommand(QWidget* parent) : QPushButton(parent) {
    setMouseTracking(true);
    // Reached with Tab but not by a click, so pressing the button with the mouse leaves the focus
    // in the field being edited.
    setFocusPolicy(Qt::TabFocus);
}

void SSCommand::setPicture(const QString& svgResource, QSize pixels) {
    picture_ = svgResource;
    setIcon(QIcon(svgResource));
    setIconSize(pixels);
}

void SSCommand::mouseMoveEvent(QMouseEvent* event) {
    // The base class goes first, so the button still tracks whether a held press is over it.
    QPushButton::mouseMoveEvent(event);
    emitMove(this, event);
}

void SSCommand::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    // Focus set by the program, or returning when the window is activated or a popup closes, has
    // other reasons and sends no signal.
    switch (event->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            Q_EMIT focusedByKeyboard();
            break;
        default:
            break;
    }
}

Frame::Frame(QWidget* parent, bool threeD) : QGroupBox(parent), threeD_(threeD) {}

void Frame::setCaptionColor(const QColor& color) {
    captionColor_ = color;
    setColorRole(this, QPalette::WindowText, color);
}

void Frame::paintEvent(QPaintEvent*) {
    // A line round the frame with the caption set into its top edge: a plain frame draws one
    // dark line, the 3-D frame an etched one (dark over light).
    QPainter p(this);
    const QFontMetrics fm(font());
    // The top edge runs through the middle of the caption's height. In a 100 by 60 frame with a
    // font 16 high, the box starts at y 8 and its lines end at x 98 and y 58. The 2 pixels taken
    // off leave room for the light line, which is moved by one and ends at 99 and 59, the last
    // pixels inside.
    const int textTop = fm.height() / 2;
    const QRect box = rect().adjusted(0, textTop, -2, -2);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(box);
    if (threeD_) {
        p.setPen(palette().color(QPalette::Light));
        p.drawRect(box.translated(1, 1));
    }
    if (!title().isEmpty()) {
        const QString caption = title();
        // Six pixels more than the text, three on each side once centred, keep the line from
        // touching the letters.
        const int w = fm.horizontalAdvance(caption) + 6;
        const QRect textRect(8, 0, w, fm.height());
        // Clears the part of the top edge behind the caption, so it must come after both boxes are
        // drawn and before the text.
        p.fillRect(textRect, palette().color(QPalette::Window));
        p.setPen(captionColor_);
        p.drawText(textRect, Qt::AlignCenter, caption);
    }
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setPicture(const QString& svgResource) {
    resource_ = svgResource;
    // The box owns its renderer as parent, but would keep each old one until it is destroyed
    // itself, so the previous one goes now. On the first call the pointer is null and nothing is
    // deleted.
    delete renderer_;
    renderer_ = new QSvgRenderer(svgResource, this);
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    // Without a picture, or with one that could not be loaded, nothing is painted. Otherwise the
    // drawing is scaled to the whole box.
    if (renderer_ != nullptr && renderer_->isValid()) {
        QPainter p(this);
        renderer_->render(&p, QRectF(rect()));
    }
}

Shape::Shape(QWidget* parent) : QWidget(parent) {}

void Shape::setFillColor(const QColor& color) {
    fill_ = color;
    update();
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), fill_);
}

}  // namespace tally::forms
