#include "shell/TrayMenu.h"

#include <QAction>
#include <QDateTime>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>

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
    Item item = action(s.project + QStringLiteral(" \u00B7 ") + QString::fromLatin1(look.word), Command::session);
    item.sessionID = s.id;
    item.appPID = s.appPID;
    item.icon = QString::fromLatin1(look.icon);
    return item;
}

} // namespace

std::vector<Item> items(const Input& in) {
    std::vector<Item> out;
    if (!in.trusted) {
        out.push_back(action(QStringLiteral("Grant Accessibility Access\u2026"), Command::grantAccess));
        out.push_back(divider());
    }
    Item toggle = action(QStringLiteral("Show Bar When Text Is Selected"), Command::toggleAutomatic);
    toggle.kind = Item::Kind::toggle;
    toggle.checked = in.automatic;
    out.push_back(toggle);
    if (in.pausedUntil && *in.pausedUntil > in.now) {
        const QDateTime end = QDateTime::fromMSecsSinceEpoch(in.pausedUntil->time_since_epoch().count());
        out.push_back(action(QStringLiteral("Resume (Paused Until ") +
                                 in.locale.toString(end.time(), QLocale::ShortFormat) + QStringLiteral(")"),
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
        for (size_t i = 0; i < in.sessions.size() && i < kMaxSessions; ++i) out.push_back(session(in.sessions[i]));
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
    menu.clear();
    for (const Item& item : list) {
        switch (item.kind) {
        case Item::Kind::divider:
            menu.addSeparator();
            continue;
        case Item::Kind::section:
            menu.addSection(escaped(item.title));
            continue;
        case Item::Kind::action:
        case Item::Kind::toggle:
            break;
        }
        // Titles carry outside text (project names): plain, with "&" shown as itself. The
        // accessible name is the text without mnemonic marks, that is the title.
        QAction* act = menu.addAction(escaped(item.title));
        if (item.kind == Item::Kind::toggle) {
            act->setCheckable(true);
            act->setChecked(item.checked);
        }
        if (!item.icon.isEmpty()) act->setIcon(QIcon::fromTheme(item.icon));
        if (!item.shortcut.isEmpty()) act->setShortcut(QKeySequence(item.shortcut, QKeySequence::PortableText));
        QObject::connect(act, &QAction::triggered, &menu, [chosen, item] { chosen(item); });
    }
}

} // namespace TrayMenu
