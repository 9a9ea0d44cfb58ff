#include "shell/TrayMenu.h"

#include <QAction>
#include <QDateTime>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QRegularExpression>

namespace TrayMenu {
namespace {

Item action(QString title, Command command, QString shortcut = {}) {
    Item item;
    item.title = std::move(title);
    item.command = command;
    item.shortcut = std::move(shortcut);
    return item;
}

Item divider() {
    Item item;
    item.kind = Item::Kind::divider;
    return item;
}

Item session(const ClaudeSession& s) {
    static const struct {
        const char* word;
        const char* icon;
    } looks[] = {{"working", "content-loading-symbolic"},
                 {"needs you", "dialog-warning-symbolic"},
                 {"done", "emblem-ok-symbolic"}};
    const auto& look = looks[static_cast<int>(s.status)];
    Item item =
        action(s.project + QStringLiteral(" \u00B7 ") + QString::fromLatin1(look.word), Command::session);
    item.sessionID = s.id;
    item.appPID = s.appPID;
    item.icon = QString::fromLatin1(look.icon);
    return item;
}

// What an action shows and does; a child of its action, so a reused action is told anew.
class Holder : public QObject {
  public:
    explicit Holder(QAction* action) : QObject(action) {
        QObject::connect(action, &QAction::triggered, this, [this] {
            // A copy: the callback may fill the menu again, which changes this holder.
            const Item chosen = item;
            const auto callback = this->chosen;
            if (callback) callback(chosen);
        });
    }
    Item item;
    std::function<void(const Item&)> chosen;
};

// Qt's shortcut map does not reach the actions of a popup that no window holds: while the
// menu is open, a key that is an item's shortcut chooses the item.
class Keys : public QObject {
  public:
    explicit Keys(QMenu& menu) : QObject(&menu), menu_(menu) { menu.installEventFilter(this); }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (QAction* act : menu_.actions()) {
            if (act->shortcut().isEmpty() || !act->isEnabled() || !act->isVisible() ||
                act->shortcut().matches(pressed) != QKeySequence::ExactMatch)
                continue;
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                menu_.hide();
                act->trigger();
            }
            return true;
        }
        return false;
    }

  private:
    QMenu& menu_;
};

// The direct child of that class, or null (these helpers have no meta-object of their own).
template <class T> T* childOf(QObject& parent) {
    for (QObject* child : parent.children())
        if (auto* found = dynamic_cast<T*>(child)) return found;
    return nullptr;
}

} // namespace

std::vector<Item> items(const Input& in) {
    std::vector<Item> out;
    if (!in.trusted) {
        out.push_back(action(QStringLiteral("Grant Accessibility Access\u2026"), Command::grantAccess));
        out.push_back(divider());
    } else if (in.busOff) {
        // With the bus off no application tells us its selection: nothing else here works.
        Item notice =
            action(QStringLiteral("Accessibility Is Off: Brisel Cannot Read Selections"), Command::none);
        notice.kind = Item::Kind::notice;
        notice.icon = QStringLiteral("dialog-warning-symbolic");
        out.push_back(notice);
        out.push_back(action(QStringLiteral("Turn On Accessibility"), Command::turnOnAccessibility));
        out.push_back(divider());
    }
    Item toggle = action(QStringLiteral("Show Bar When Text Is Selected"), Command::toggleAutomatic);
    toggle.kind = Item::Kind::toggle;
    toggle.checked = in.automatic;
    out.push_back(toggle);
    if (in.pausedUntil && *in.pausedUntil > in.now) {
        const QDateTime end = QDateTime::fromMSecsSinceEpoch(in.pausedUntil->time_since_epoch().count());
        out.push_back(action(QStringLiteral("Resume (Paused Until ") +
                                 TrayMenu::clockTime(in.locale, end.time()) + QStringLiteral(")"),
                             Command::resume));
    } else {
        out.push_back(action(QStringLiteral("Pause for 1 Hour"), Command::pause));
    }
    if (!in.sessions.empty()) {
        out.push_back(divider());
        Item head;
        head.kind = Item::Kind::section;
        head.title = QStringLiteral("Claude Code");
        out.push_back(head);
        for (size_t i = 0; i < in.sessions.size() && i < kMaxSessions; ++i)
            out.push_back(session(in.sessions[i]));
    }
    if (in.hookStatus == HookSetup::Status::outdated)
        out.push_back(action(QStringLiteral("Update Claude Code Hooks"), Command::updateHooks));
    out.push_back(divider());
    out.push_back(action(QStringLiteral("Settings\u2026"), Command::settings, QStringLiteral("Ctrl+,")));
    out.push_back(action(QStringLiteral("Quit Brisel"), Command::quit, QStringLiteral("Ctrl+Q")));
    return out;
}

QString escaped(const QString& title) {
    QString out = title;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void fill(QMenu& menu, const std::vector<Item>& list, const std::function<void(const Item&)>& chosen) {
    if (!childOf<Keys>(menu)) new Keys(menu);
    const QList<QAction*> had = menu.actions();
    for (size_t i = 0; i < list.size(); ++i) {
        const Item& item = list[i];
        QAction* act = qsizetype(i) < had.size() ? had[qsizetype(i)] : menu.addAction(QString());
        auto* holder = childOf<Holder>(*act);
        if (!holder) holder = new Holder(act);
        holder->item = item;
        holder->chosen = chosen;
        // Titles carry outside text (project names): plain, with "&" shown as itself. The
        // accessible name is the text without mnemonic marks, that is the title. A section
        // is a separator with a title, as QMenu::addSection makes it.
        const bool separator = item.kind == Item::Kind::divider || item.kind == Item::Kind::section;
        act->setSeparator(separator);
        act->setText(item.kind == Item::Kind::divider ? QString() : escaped(item.title));
        act->setCheckable(item.kind == Item::Kind::toggle);
        act->setChecked(item.kind == Item::Kind::toggle && item.checked);
        act->setEnabled(item.kind != Item::Kind::notice);
        act->setIcon(item.icon.isEmpty() ? QIcon() : QIcon::fromTheme(item.icon));
        act->setShortcut(item.shortcut.isEmpty() ? QKeySequence()
                                                 : QKeySequence(item.shortcut, QKeySequence::PortableText));
    }
    // Whatever is left over goes, later: one of them may be the action being chosen.
    for (qsizetype i = qsizetype(list.size()); i < had.size(); ++i) {
        menu.removeAction(had[i]);
        had[i]->deleteLater();
    }
}

} // namespace TrayMenu

QString TrayMenu::clockTime(const QLocale& locale, QTime time) {
    // The C locale's short form carries seconds; a pause end needs none.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return locale.toString(time, format);
}
