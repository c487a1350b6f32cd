// The standard and 3-D controls that the form designs use, with their design settings.
//
// Every control is placed in twips relative to its parent (form, panel, frame or picture)
// by place(). Mouse-move events are raised only by the control under the pointer, as the
// forms engine does: labels swallow them, so moving over a label raises no event of the
// form behind it.
#pragma once

#include <QColor>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "forms/twips.h"

class QSvgRenderer;

namespace tally::forms {

inline QColor rgb(int r, int g, int b) {
    return QColor(r, g, b);
}

// Sets the object name, parent and twips place of any widget; returns it for chaining.
template <typename W>
W* place(W* widget, QWidget* parent, const QString& name, int left, int top, int width, int height);
template <typename W>
W* place(W* widget, QWidget* parent, const QString& name, const TwipsRect& rect) {
    return place(widget, parent, name, rect.left, rect.top, rect.width, rect.height);
}

void placeTwips(QWidget* widget, int left, int top, int width, int height);

// Label: caption, fore and back colour, border 0/1, auto-size, alignment 0 left / 1 right /
// 2 centred, transparent back style, word wrap, font.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const { return text(); }
    void setForeColor(const QColor& color);
    void setBackColor(const QColor& color);  // opaque background
    void setTransparent();
    void setBorderSingle(bool single);
    void setAutoSize(bool on);
    bool autoSize() const { return autoSize_; }
    void setDesignAlignment(int alignment);  // 0 left, 1 right, 2 centred

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool autoSize_ = false;
};

// Text box. An entry limit of 0 means none.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr);
    void setEntryLimit(int maxLength);
    int entryLimit() const { return limit_; }
    void setDesignAlignment(int alignment);  // 0 left, 1 right, 2 centred

private:
    int limit_ = 0;
};

// Threed.SSPanel: a raised 3-D panel with an optional centred caption; holds other controls.
class SSPanel : public QFrame {
    Q_OBJECT
public:
    explicit SSPanel(QWidget* parent = nullptr);
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    void setBackColor(const QColor& color);
    void setCaptionColor(const QColor& color);

Q_SIGNALS:
    void mouseMoved(int button, int shift, float x, float y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QString caption_;
    QColor captionColor_ = Qt::black;
};

// Threed.SSCommand: a push button with a caption or a picture and a mouse-move event.
class SSCommand : public QPushButton {
    Q_OBJECT
public:
    explicit SSCommand(QWidget* parent = nullptr);
    // An SVG resource drawn as the button's picture at the given size in pixels.
    void setPicture(const QString& svgResource, QSize pixels);
    QString picture() const { return picture_; }

Q_SIGNALS:
    void mouseMoved(int button, int shift, float x, float y);
    // The button took the keyboard focus by Tab, Shift+Tab or a shortcut, not by a click or
    // by its window becoming active again.
    void focusedByKeyboard();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QString picture_;
};

// A frame (plain, or Threed.SSFrame with a 3-D line): caption, caption colour, font.
class Frame : public QGroupBox {
    Q_OBJECT
public:
    explicit Frame(QWidget* parent = nullptr, bool threeD = false);
    void setCaptionColor(const QColor& color);
    bool isThreeD() const { return threeD_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool threeD_;
    QColor captionColor_ = Qt::black;
};

// Picture box without border: draws an SVG picture scaled to its size; may hold controls.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    void setPicture(const QString& svgResource);
    QString picture() const { return resource_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString resource_;
    QSvgRenderer* renderer_ = nullptr;
};

// Shape: a borderless rectangle filled solid.
class Shape : public QWidget {
    Q_OBJECT
public:
    explicit Shape(QWidget* parent = nullptr);
    void setFillColor(const QColor& color);
    QColor fillColor() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_ = Qt::black;
};

template <typename W>
W* place(W* widget, QWidget* parent, const QString& name, int left, int top, int width,
         int height) {
    widget->setParent(parent);
    widget->setObjectName(name);
    placeTwips(widget, left, top, width, height);
    return widget;
}

}  // namespace tally::forms
