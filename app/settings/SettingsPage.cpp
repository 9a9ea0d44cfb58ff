/*
 * Stacks a page's widgets from top to bottom in the order of the add calls, so the sequence of
 * calls is the layout of the page. Each helper makes its kit widget without a parent and passes it
 * to add, where the layout gives it one. Cards and notes are also returned, so the caller can go
 * on working with them.
 */
#include "settings/SettingsPage.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>

#include "settings/Kit.h"

SettingsPage::SettingsPage(BriselModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(26, 22, 26, 34);
    outer->setSpacing(0);
    auto* inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("column"));
    inner->setMaximumWidth(640);
    column_ = new QVBoxLayout(inner);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    outer->addWidget(inner, 1);
    // Only the column has a stretch factor, so it takes the width up to 640 and this spacer gets
    // the rest, which keeps the column at the left.
    outer->addStretch(0);
}

void SettingsPage::add(QWidget* widget) {
    column_->addWidget(widget);
}

void SettingsPage::addTitle(const QString& text) {
    lastTitle_ = Kit::title(text);
    add(lastTitle_);
}

void SettingsPage::addSubtitle(const QString& text) {
    // The subtitle is pulled up 10 into the title's space below.
    if (lastTitle_ && lastTitle_->layout()) {
        QMargins m = lastTitle_->layout()->contentsMargins();
        // A bottom margin of 14 becomes 4; one of 6 becomes 0, not -4.
        m.setBottom(std::max(0, m.bottom() - 10));
        lastTitle_->layout()->setContentsMargins(m);
    }
    add(Kit::subtitle(text));
}

void SettingsPage::addHeading(const QString& text) {
    add(Kit::heading(text));
}

Kit::Card* SettingsPage::addCard() {
    auto* card = new Kit::Card;
    add(card);
    return card;
}

Kit::Note* SettingsPage::addNote(const QString& text, bool warning) {
    auto* note = new Kit::Note(text, warning);
    add(note);
    return note;
}

Kit::Note* SettingsPage::addMarkdownNote(const QString& text, bool warning) {
    auto* note = new Kit::Note(text, warning, nullptr, Kit::Note::Form::markdown);
    add(note);
    return note;
}

void SettingsPage::finish() {
    column_->addStretch(1);
}
