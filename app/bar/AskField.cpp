#include "bar/AskField.h"

#include <QKeyEvent>
#include <QTimer>

#include "look/Look.h"

AskField::AskField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setFont(Look::font());
    setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (callbacks_.changed) callbacks_.changed(text);
    });
}

void AskField::update(const QString& text, const QString& placeholder, Callbacks callbacks) {
    callbacks_ = std::move(callbacks);
    if (placeholderText() != placeholder) {
        setPlaceholderText(placeholder);
        setAccessibleName(placeholder);
    }
    // setText() would drop the cursor, the selection and a composition under way.
    if (this->text() != text) setText(text);
}

int AskField::placeholderWidth() const {
    // QLineEdit keeps two pixels on either side of its text and room for the cursor.
    const QMargins text = textMargins(), frame = contentsMargins();
    return fontMetrics().horizontalAdvance(placeholderText()) + text.left() + text.right() + frame.left() +
           frame.right() + 6;
}

void AskField::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (callbacks_.submit) callbacks_.submit();
        event->accept();
        return;
    case Qt::Key_Escape:
        if (callbacks_.cancel) callbacks_.cancel();
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void AskField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    // On the next turn: the render that shows the field makes the panel key after drawing.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) setFocus(Qt::OtherFocusReason);
    });
}
