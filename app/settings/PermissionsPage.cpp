/*
 * Builds a page with two status rows, one for the accessibility bus and one for notifications, and
 * asks for both states again on demand. The constructor leaves the changing labels empty;
 * refresh() fills them from the bus reading, the display's readiness and the last notification
 * answer. check() and turnOn() put their questions in coroutines that end in refresh(), so an
 * answer that comes late still redraws the rows. Each coroutine holds a QPointer to the page,
 * because the page may be deleted while it waits.
 */
#include "settings/PermissionsPage.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QShowEvent>

#include "desktop/Accessibility.h"
#include "desktop/Notifier.h"
#include "model/BriselModel.h"
#include "settings/BusReading.h"
#include "settings/Kit.h"
#include "settings/SettingsCommands.h"
#include "settings/Theme.h"

// The bus reading gets a callback that redraws the page, and it is made before the widgets.
// refresh() writes through the label pointers set below, so it must not run until they exist.
PermissionsPage::PermissionsPage(BriselModel& model, SettingsCommands& commands, AccessibilityBus& bus,
                                 Accessibility& accessibility, Notifier& notifier, QWidget* parent)
    : SettingsPage(model, parent), commands_(commands), accessibility_(accessibility), notifier_(notifier),
      bus_(new BusReading(
          bus, [this](auto) { refresh(); }, this)) {
    addTitle(QStringLiteral("Permissions"));
    Kit::Card* card = addCard();
    text_ = new Kit::RowText(QStringLiteral("Accessibility"));
    auto* row = new Kit::Row(text_);
    row->setObjectName(QStringLiteral("accessibilityRow"));
    word_ = Kit::label(QString(), Kit::font(12.5, QFont::Bold), Theme::ok());
    word_->setObjectName(QStringLiteral("accessibilityWord"));
    row->addTrailing(word_);
    turnOn_ = new Kit::Pill(QStringLiteral("Turn on"), Kit::PillKind::go);
    turnOn_->setObjectName(QStringLiteral("turnOnAccessibility"));
    turnOn_->setAccessibleName(QStringLiteral("Turn on accessibility"));
    row->addTrailing(turnOn_);
    card->add(row);
    // The returned task is dropped: a QCoro task starts at once and runs to its end without being
    // awaited.
    connect(turnOn_, &QAbstractButton::clicked, this, [this] { turnOn(); });
    note_ = addNote(QString(), true);

    auto* gap = new QWidget;
    gap->setFixedHeight(14);
    add(gap);
    Kit::Card* notifyCard = addCard();
    notifyText_ = new Kit::RowText(QStringLiteral("Notifications"));
    // The text for a missing notification service runs to several lines.
    notifyText_->subtitleLabel()->setWordWrap(true);
    auto* notifyRow = new Kit::Row(notifyText_);
    notifyRow->setObjectName(QStringLiteral("notificationsRow"));
    notifyWord_ = Kit::label(QString(), Kit::font(12.5, QFont::Bold), Theme::soft());
    notifyWord_->setObjectName(QStringLiteral("notificationsWord"));
    notifyRow->addTrailing(notifyWord_);
    notifyCard->add(notifyRow);

    auto* again = new QWidget;
    auto* againLayout = new QHBoxLayout(again);
    againLayout->setContentsMargins(0, 10, 0, 0);
    againLayout->addStretch(1);
    auto* checkAgain = new Kit::Pill(QStringLiteral("Check again"), Kit::PillKind::plain);
    checkAgain->setObjectName(QStringLiteral("checkAgain"));
    checkAgain->setAccessibleName(QStringLiteral("Check the permissions again"));
    againLayout->addWidget(checkAgain);
    add(again);
    // Two reads are needed: the commands' refresh covers the shared live state, while check() asks
    // the bus and the notification service, whose answers this page keeps itself.
    connect(checkAgain, &QAbstractButton::clicked, this, [this] {
        commands_.refresh();
        check();
    });
    finish();
}

void PermissionsPage::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    // A spontaneous show comes from the window system, such as a restored window; only a show made
    // by the program asks again.
    if (!event->spontaneous()) check();
}

AccessibilityBus::State PermissionsPage::busState() const {
    return bus_->state().value_or(AccessibilityBus::State::unknown);
}

// The notification question is started first and not awaited, so both questions are out together.
// The task ends with the bus's answer, which may come before the notification one.
QCoro::Task<> PermissionsPage::check() {
    checkNotifications();
    const QPointer<PermissionsPage> self(this);
    co_await bus_->read();
    // The display's part may have changed too.
    if (self) refresh();
}

QCoro::Task<> PermissionsPage::checkNotifications() {
    Notifier* notifier = &notifier_;
    const QPointer<PermissionsPage> self(this);
    // Asked over the bus, never waited for here: the row shows the answer when it comes.
    const bool up = co_await notifier->available();
    if (!self) co_return;
    // The old answer stays until this line replaces it, so the "Checking" text appears only before
    // the first answer.
    notifications_ = up;
    refresh();
}

QCoro::Task<> PermissionsPage::turnOn() {
    const QPointer<PermissionsPage> self(this);
    co_await bus_->turnOn(turnOn_);
    if (!self) co_return;
    checkNotifications();
    refresh();
}

// Safe to call at any time after construction, as it only draws what is known now and starts no
// question.
void PermissionsPage::refresh() {
    const AccessibilityStatus status = AccessibilityStatus::of(busState(), accessibility_.displayReady(),
                                                               AccessibilityStatus::inWaylandSession());
    text_->setSubtitle(status.subtitle);
    // A failed switch-on says why until the next answer shows it on.
    text_->setWarning(status.on ? QString() : bus_->failure().value_or(QString()));
    word_->setText(status.on ? QStringLiteral("On") : QStringLiteral("Off"));
    // Built from the label's text, so it has to follow setText().
    word_->setAccessibleName(QStringLiteral("Accessibility is ") + word_->text());
    QPalette palette = word_->palette();
    palette.setColor(QPalette::WindowText, status.on ? Theme::ok() : Theme::warn());
    word_->setPalette(palette);
    turnOn_->setHidden(!status.offerTurnOn);
    note_->setText(status.note);
    // The restart note is for a permission still missing.
    note_->setHidden(status.on || status.note.isEmpty());

    // Three cases: no answer yet, a service answered, none answered.
    if (!notifications_) {
        notifyText_->setSubtitle(QStringLiteral("Checking whether the desktop shows notifications\u2026"));
        notifyWord_->setText(QString());
    } else if (*notifications_) {
        notifyText_->setSubtitle(
            QStringLiteral("On. Timers and Claude Code alerts can tell you when they are due."));
        notifyWord_->setText(QStringLiteral("On"));
    } else {
        notifyText_->setSubtitle(QStringLiteral(
            "Off. No notification service answers on this desktop, so timers and alerts cannot show. "
            "Start one (your desktop's own, or a program such as dunst) and check again."));
        notifyWord_->setText(QStringLiteral("Off"));
    }
    notifyWord_->setAccessibleName(QStringLiteral("Notifications are ") + notifyWord_->text());
    QPalette notifyPalette = notifyWord_->palette();
    // Without an answer the word is empty, so the colour chosen by value_or(true) does not show.
    notifyPalette.setColor(QPalette::WindowText, notifications_.value_or(true) ? Theme::ok() : Theme::warn());
    notifyWord_->setPalette(notifyPalette);
}
