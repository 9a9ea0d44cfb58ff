#include "bar/BarView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "bar/Look.h"
#include "desktop/Panels.h"
#include "model/BriselModel.h"

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool isIconOnly(Action action) {
    const auto icons = Action::iconOnly();
    return std::find(icons.begin(), icons.end(), action) != icons.end();
}

constexpr double kRadius = 11;

} // namespace

BarView::BarView(BriselModel& model) : model_(model) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Brisel bar"));
    card_ = new QVBoxLayout(this);
    card_->setContentsMargins(8, 6, 8, 6);
    card_->setSpacing(6);
    card_->setSizeConstraint(QLayout::SetFixedSize);
    mainRow_ = new QHBoxLayout();
    mainRow_->setSpacing(4);
    mainRow_->setAlignment(Qt::AlignVCenter);
    card_->addLayout(mainRow_);
}

std::optional<QString> BarView::symbol(Action action, ButtonLabels labels) {
    switch (labels) {
    case ButtonLabels::icons:
        if (isIconOnly(action)) return qs(action.symbol());
        return std::nullopt;
    case ButtonLabels::text:
        return std::nullopt;
    case ButtonLabels::both:
        return qs(action.symbol());
    }
    return std::nullopt;
}

bool BarView::showsTitle(Action action, ButtonLabels labels) {
    return labels != ButtonLabels::icons || !isIconOnly(action);
}

void BarView::draw(const BarState& state) {
    state_ = state;
    fillMainRow();
    update();
}

std::vector<Chip*> BarView::chips() const {
    std::vector<Chip*> out;
    for (int i = 0; i < mainRow_->count(); ++i)
        if (auto* chip = dynamic_cast<Chip*>(mainRow_->itemAt(i)->widget())) out.push_back(chip);
    return out;
}

Chip* BarView::addChip(QString title, Chip::Style style, std::optional<QString> symbol, bool showsTitle,
                       bool focused, std::function<void()> action, const QString& tooltip) {
    auto* chip = new Chip(title, style, std::move(symbol), showsTitle, focused, std::move(action), this);
    // Screen readers find the chip by its title and press it through its button action.
    chip->setAccessibleName(title);
    if (!tooltip.isEmpty()) chip->setToolTip(tooltip);
    mainRow_->addWidget(chip);
    return chip;
}

void BarView::fillMainRow() {
    // The row is rebuilt from the state; the view itself stays hosted by the panel.
    while (QLayoutItem* item = mainRow_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    BarController& bar = model_.bar();
    const std::optional<int>& focus = bar.focus();
    if (!state_.kind.is<Kind::Text>()) {
        auto* label = new QLabel(qs(state_.kind.name()).toUpper(), this);
        label->setTextFormat(Qt::PlainText);
        QFont font = Look::font();
        font.setPointSizeF(11);
        font.setBold(true);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Look::accent());
        label->setPalette(palette);
        label->setContentsMargins(6, 0, 6, 0);
        label->setAccessibleName(label->text());
        mainRow_->addWidget(label);
    }
    const std::vector<Action> actions = bar.barActions(state_);
    const std::vector<Action> smart = Action::smart(state_.kind);
    const ButtonLabels labels = model_.buttonLabels();
    for (size_t i = 0; i < actions.size(); ++i) {
        const Action action = actions[i];
        const bool isSmart = std::find(smart.begin(), smart.end(), action) != smart.end();
        addChip(qs(action.label()), isSmart ? Chip::Style::smart() : Chip::Style::plain(false),
                symbol(action, labels), showsTitle(action, labels), focus == int(i),
                [&bar, action] { bar.perform(action); });
    }
    const int n = int(actions.size());
    addChip(state_.kind.is<Kind::Text>() ? QStringLiteral("✦ AI ▾") : QStringLiteral("Ask AI"),
            Chip::Style::ai(state_.open == BarState::Sub::ai), std::nullopt, true, focus == n,
            [&bar] { bar.toggle(BarState::Sub::ai); });
    const bool moreOpen = state_.open == BarState::Sub::more || state_.open == BarState::Sub::clips ||
                          state_.open == BarState::Sub::share;
    Chip* more = addChip(
        QStringLiteral("▾"), Chip::Style::plain(moreOpen), std::nullopt, true, focus == n + 1,
        [&bar] { bar.toggle(BarState::Sub::more); }, QStringLiteral("More"));
    more->setAccessibleName(QStringLiteral("More"));
    if (bar.pinned())
        addChip(
            QStringLiteral("Unpin"), Chip::Style::plain(true), QStringLiteral("pin.fill"), false, false,
            [&bar] {
                bar.setPinned(!bar.pinned());
                bar.render();
            },
            QStringLiteral("Unpin: close on the next click"));
}

void BarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Look::paintCard(painter, QRectF(rect()), kRadius, Look::isLight(), !model_.services().panels->composites());
}
