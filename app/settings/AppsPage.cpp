/*
 * Lets the user edit two lists kept in the model: applications the bar stays out of, and
 * applications with their own choice of buttons. Clicks change the model, and refresh() then
 * brings the widgets in line with it, reusing rows and cards by application id. The "Open apps"
 * menus take their offers from the windows open at the click, while the chooser dialog lists what
 * the application index holds. Widgets are therefore matched to the model in refresh(), and the
 * click handlers carry only ids.
 */
#include "settings/AppsPage.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "actions/Action.h"
#include "model/BriselModel.h"
#include "settings/AppIndex.h"
#include "settings/Kit.h"
#include "settings/Theme.h"

#include <unistd.h>

namespace {

// One hideable action of an application's bar: white while the bar shows it.
class ActionChip : public Kit::ChoiceButton {
  public:
    ActionChip(const QString& title, QWidget* parent) : Kit::ChoiceButton(parent) {
        setText(title);
        setAccessibleName(title);
        setFont(Kit::font(12, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the chip, but a click does not move the keyboard focus to it.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Leaves 11 pixels on either side of the text and 5 above and below: a text 40 wide gives a
    // chip 62 wide. The fixed size policy makes this hint the real size.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 22, fontMetrics().height() + 10};
    }

  protected:
    void paintEvent(QPaintEvent*) override { Kit::paintCapsule(*this, Theme::control()); }
};

// A string_view need not end in a zero byte, so the length is passed along with the pointer.
QString label(Action action) {
    const std::string_view l = action.label();
    return QString::fromUtf8(l.data(), qsizetype(l.size()));
}

QString id(Action action) {
    const std::string_view i = action.id();
    return QString::fromUtf8(i.data(), qsizetype(i.size()));
}

} // namespace

// Windows are filtered first, then reduced to one per application id. An application with one
// skipped window and one normal window is still offered, since a skipped window is not entered in
// `seen`.
std::vector<AppsPage::Offer> AppsPage::offered(const std::vector<ClientWindow>& windows, qint64 ownPid,
                                               const QStringList& excluding, const AppIndex& apps) {
    std::vector<Offer> out;
    std::set<QString> seen;
    for (const ClientWindow& w : windows) {
        if (!w.normal || w.skipsTaskbar || w.pid == ownPid || w.appId.isEmpty() ||
            excluding.contains(w.appId))
            continue;
        // insert() reports false for an id already in the set, so the second of two windows of one
        // application adds nothing.
        if (!seen.insert(w.appId).second) continue;
        // An application the index does not know is still offered, under its id.
        const AppIndex::Entry* entry = apps.find(w.appId);
        out.push_back({w.appId, entry ? entry->name : w.appId});
    }
    // The comparison goes by character code, so "Zed" comes before "atom". Being stable, the sort
    // leaves applications of the same name in the order of their windows.
    std::stable_sort(out.begin(), out.end(), [](const Offer& a, const Offer& b) { return a.name < b.name; });
    return out;
}

QStringList AppsPage::folders(const QStringList& dataDirs) {
    QStringList out;
    for (const QString& d : dataDirs) {
        // Cleaning makes "/usr/share/" and "/usr/share" both give "/usr/share/applications", so
        // the duplicate test below sees them as one folder.
        const QString folder = QDir::cleanPath(d + QStringLiteral("/applications"));
        if (QFileInfo(folder).isDir() && !out.contains(folder)) out << folder;
    }
    return out;
}

// For example, with the data folder "/usr/share", "/usr/share/applications/kde/viewer.desktop"
// leaves "kde/viewer.desktop" after the root, "kde/viewer" without the suffix, and "kde-viewer" as
// the id.
QStringList AppsPage::idsOf(const QStringList& paths, const QStringList& dataDirs) {
    QStringList ids;
    for (const QString& path : paths) {
        // As the path reads, links not followed: a flatpak export is a link into the app.
        const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (!clean.endsWith(QLatin1String(".desktop"))) continue;
        for (const QString& d : dataDirs) {
            // The closing slash keeps a sibling such as "/usr/share/applications-old" from
            // matching, and lets mid() below start right at the relative path.
            const QString root = QDir::cleanPath(d + QStringLiteral("/applications")) + QLatin1Char('/');
            if (!clean.startsWith(root)) continue;
            QString id = clean.mid(root.size());
            // Drops ".desktop", which is 8 characters long; the test above has made sure it is
            // there.
            id.chop(8);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            // The entry is read only to find out whether it is one; its contents are not used, so
            // the language asked for does not matter to the result.
            if (AppIndex::read(clean, id, QStringLiteral("C")) && !ids.contains(id)) ids << id;
            // The first data folder that holds the path settles it, even when the file turned out
            // to be no entry.
            break;
        }
    }
    return ids;
}

AppsPage::AppsPage(BriselModel& model, AppIndex& apps, Workspace& workspace, QWidget* parent)
    : SettingsPage(model, parent), apps_(apps), workspace_(workspace) {
    addTitle(QStringLiteral("Apps"));
    addHeading(QStringLiteral("Turned off in these apps"));
    excluded_ = addCard();
    everyApp_ =
        new Kit::Row(new Kit::RowText(QStringLiteral("Brisel works in every app"),
                                      QStringLiteral("Add password managers or a terminal to keep the bar "
                                                     "away there.")));
    everyApp_->setObjectName(QStringLiteral("everyApp"));
    // Added first, so it sits at position 0 of the card; refresh() counts on that when it places
    // the excluded applications from 1 on.
    excluded_->add(everyApp_);
    addRow_ = new Kit::Row(new Kit::RowText(QStringLiteral("Add an app")));
    addRow_->setObjectName(QStringLiteral("addApp"));
    addRow_->addTrailing(menuButton(false));
    auto* choose = new Kit::Pill(QStringLiteral("Choose…"), Kit::PillKind::plain);
    choose->setObjectName(QStringLiteral("chooseApp"));
    choose->setAccessibleName(QStringLiteral("Choose an app"));
    addRow_->addTrailing(choose);
    connect(choose, &QAbstractButton::clicked, this, &AppsPage::chooseApps);
    excluded_->add(addRow_);
    addNote(QStringLiteral("The bar and the shortcut do nothing while one of these apps is in front."));

    addHeading(QStringLiteral("Bar per app"));
    barsBox_ = new QWidget;
    barsBox_->setObjectName(QStringLiteral("appBars"));
    auto* bars = new QVBoxLayout(barsBox_);
    bars->setSpacing(8);
    // The last card keeps the same gap to the card below as the cards between them.
    bars->setContentsMargins(0, 0, 0, bars->spacing());
    add(barsBox_);
    Kit::Card* customize = addCard();
    auto* customizeRow =
        new Kit::Row(new Kit::RowText(QStringLiteral("Customize the bar for an app"),
                                      QStringLiteral("Choose which buttons it shows there.")));
    customizeRow->addTrailing(menuButton(true));
    customize->add(customizeRow);
    finish();
}

std::vector<AppsPage::Offer> AppsPage::excludeOffers() const {
    return offered(workspace_.clientWindows(), qint64(::getpid()), model_.excludedApps(), apps_);
}

// Each application with an entry in appHidden() counts as having a bar, whatever that entry holds.
// Excluded applications are not left out here, so one can be offered a bar of its own.
std::vector<AppsPage::Offer> AppsPage::barOffers() const {
    QStringList withBars;
    for (const auto& [app, hidden] : model_.appHidden())
        withBars << app;
    return offered(workspace_.clientWindows(), qint64(::getpid()), withBars, apps_);
}

// Serves both menus: forBars picks the names, the offers and the model call. The menu is built at
// the click, so it needs no updating while windows come and go.
QAbstractButton* AppsPage::menuButton(bool forBars) {
    auto* button = new Kit::Pill(QStringLiteral("Open apps ▾"), Kit::PillKind::plain);
    button->setObjectName(forBars ? QStringLiteral("openAppsForBar") : QStringLiteral("openAppsToExclude"));
    button->setAccessibleName(forBars ? QStringLiteral("Open apps to customize")
                                      : QStringLiteral("Open apps to turn off"));
    connect(button, &QAbstractButton::clicked, this, [this, button, forBars] {
        // The applications running now, taken when the menu opens.
        auto* menu = new QMenu(button);
        // Each click makes a new menu; without this the old ones would pile up as children of the
        // button.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // A menu is a window of its own and does not take over the palette or style of its parent,
        // so both are handed to it.
        menu->setPalette(window()->palette());
        menu->setStyle(button->style());
        menu->setAccessibleName(button->accessibleName());
        for (const Offer& offer : forBars ? barOffers() : excludeOffers()) {
            // Menu texts read "&" as a mnemonic.
            QAction* item =
                menu->addAction(QString(offer.name).replace(QLatin1Char('&'), QStringLiteral("&&")));
            // A copy, because the list of offers is gone by the time an item is triggered: popup()
            // below returns at once.
            const QString app = offer.id;
            connect(item, &QAction::triggered, this, [this, app, forBars] {
                if (forBars)
                    model_.addAppBar(app);
                else
                    model_.exclude(app);
            });
        }
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    return button;
}

// The dialog runs once, before the first exclude(). It does not leave out applications that are
// already excluded, so exclude() may be called with one of those again.
void AppsPage::chooseApps() {
    for (const QString& app : pickApps(window(), apps_))
        model_.exclude(app);
}

// Blocks in exec() with an event loop of its own, so new readings of the index can still arrive.
// The dialog lives on the stack and owns its widgets, which are gone when this returns; the ids
// are copied out before that.
QStringList AppsPage::pickApps(QWidget* parent, AppIndex& apps) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("appChooser"));
    dialog.setWindowTitle(QStringLiteral("Choose apps"));
    dialog.setAccessibleName(dialog.windowTitle());
    dialog.setPalette(Kit::darkPalette());
    dialog.setAutoFillBackground(true);
    dialog.setFont(Kit::font(13, QFont::Normal));
    dialog.resize(420, 480);
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* filter = new Kit::DarkField(QStringLiteral("Search apps"), QStringLiteral("Search apps"));
    filter->setObjectName(QStringLiteral("appFilter"));
    column->addWidget(filter);
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("appList"));
    list->setAccessibleName(QStringLiteral("Applications"));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setIconSize(QSize(24, 24));
    list->setFrameShape(QFrame::NoFrame);
    // Hides items without deselecting them, so a choice survives a search that is typed and
    // cleared again. An empty text is contained in each name and shows the whole list.
    const auto narrow = [list, filter] {
        const QString text = filter->text().trimmed();
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setHidden(!list->item(i)->text().contains(text, Qt::CaseInsensitive));
    };
    // Filled again when a new reading of the applications comes in, keeping what is chosen.
    const auto fill = [list, &apps, narrow] {
        // clear() deletes the items and the selection with them, so the choice is remembered by id
        // and set again on the new items.
        QStringList chosen;
        for (const QListWidgetItem* item : list->selectedItems())
            chosen << item->data(Qt::UserRole).toString();
        list->clear();
        // Pointers into the index, used only within this call, since a later reading may replace
        // the entries.
        std::vector<const AppIndex::Entry*> entries;
        for (const auto& [id, entry] : apps.entries())
            if (entry.listed) entries.push_back(&entry);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const AppIndex::Entry* a, const AppIndex::Entry* b) {
                             return QString::localeAwareCompare(a->name, b->name) < 0;
                         });
        for (const AppIndex::Entry* entry : entries) {
            // Item texts are plain text already; the id tells two same-named entries apart.
            auto* item = new QListWidgetItem(apps.icon(*entry), entry->name, list);
            item->setData(Qt::UserRole, entry->id);
            // Qt can take a tooltip for rich text; escaping keeps an id from bringing markup into
            // it.
            item->setToolTip(entry->id.toHtmlEscaped());
            // Works only on an item that is already in a list, which the constructor above took
            // care of.
            item->setSelected(chosen.contains(entry->id));
        }
        // New items start out visible, so the text already typed has to be applied to them again.
        narrow();
    };
    fill();
    // Applications installed since the last reading come in while the dialog is open.
    apps.refreshOffMain([list = QPointer<QListWidget>(list), fill] {
        if (list) fill();
    });
    column->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new Kit::Pill(QStringLiteral("Cancel"), Kit::PillKind::plain);
    cancel->setObjectName(QStringLiteral("cancelChoice"));
    auto* add = new Kit::Pill(QStringLiteral("Add"), Kit::PillKind::go);
    add->setObjectName(QStringLiteral("addChosen"));
    add->setAccessibleName(QStringLiteral("Add the chosen apps"));
    // The first fill() ran with nothing chosen, so the button starts off; the selection signal
    // below turns it on and off from here.
    add->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    column->addLayout(buttons);
    QObject::connect(cancel, &QAbstractButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(add, &QAbstractButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(list, &QListWidget::itemSelectionChanged, add,
                     [list, add] { add->setEnabled(!list->selectedItems().isEmpty()); });
    // Activating an item, such as with Enter, closes the dialog in the same way as "Add".
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    QObject::connect(filter, &QLineEdit::textChanged, list, narrow);
    Kit::pinStyle(&dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    QStringList ids;
    // Goes through the items from top to bottom, so the ids come in list order. An item that is
    // chosen but filtered out is not returned: with "Files" chosen and "term" typed, "Files" is
    // left out.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected() && !list->item(i)->isHidden())
            ids << list->item(i)->data(Qt::UserRole).toString();
    return ids;
}

// Makes the widgets and their connections only; refresh() sets what each chip shows. The chips are
// stored in the order of Action::hideable(), and refresh() pairs them by position, so both places
// must walk the same list.
AppsPage::AppCard AppsPage::makeCard(const QString& app) {
    AppCard made{new Kit::Card, {}};
    made.card->setObjectName(QStringLiteral("bar-") + app);
    auto* head = new Kit::Row(new Kit::AppLabel(apps_, app));
    auto* remove = new Kit::Pill(QStringLiteral("Remove"), Kit::PillKind::danger);
    remove->setObjectName(QStringLiteral("removeBar-") + app);
    remove->setAccessibleName(QStringLiteral("Remove the bar of ") + head->leading()->accessibleName());
    head->addTrailing(remove);
    made.card->add(head);
    // The id is captured by value, since the card outlives the argument.
    connect(remove, &QAbstractButton::clicked, this, [this, app] { model_.removeAppBar(app); });
    auto* chips = new QWidget;
    auto* line = new QHBoxLayout(chips);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    for (const Action action : Action::hideable()) {
        auto* chip = new ActionChip(label(action), chips);
        chip->setObjectName(QStringLiteral("chip-") + app + QLatin1Char('-') + id(action));
        line->addWidget(chip);
        made.chips.push_back(chip);
        connect(chip, &QAbstractButton::clicked, this,
                [this, app, action, chip] { model_.setHidden(action, app, chip->isChecked()); });
    }
    line->addStretch(1);
    chips->setAccessibleName(QStringLiteral("Buttons"));
    made.card->add(new Kit::Row(chips));
    return made;
}

void AppsPage::refresh() {
    const QStringList& excluded = model_.excludedApps();
    // The hint shows only while no application is excluded.
    everyApp_->setHidden(!excluded.isEmpty());
    // Rows by id, in stored order, before "Add an app"; a copy of an id shows once.
    std::map<QString, Kit::Row*> kept;
    int index = 1;
    for (const QString& app : excluded) {
        // A repeated id is skipped before index moves on, so it leaves no gap in the positions.
        if (kept.contains(app)) continue;
        Kit::Row* row = nullptr;
        if (auto it = excludedRows_.find(app); it != excludedRows_.end()) {
            row = it->second;
            // Taking reused rows out of the old map leaves just the ones to drop. With rows a and
            // b and a model of b and c, b is moved to 1, c is made at 2, and a remains for
            // retire() below.
            excludedRows_.erase(it);
        } else {
            auto* name = new Kit::AppLabel(apps_, app);
            row = new Kit::Row(name);
            row->setObjectName(QStringLiteral("excluded-") + app);
            auto* remove = new Kit::Pill(QStringLiteral("Remove"), Kit::PillKind::danger);
            remove->setObjectName(QStringLiteral("include-") + app);
            remove->setAccessibleName(QStringLiteral("Remove ") + name->name());
            row->addTrailing(remove);
            connect(remove, &QAbstractButton::clicked, this, [this, app] { model_.include(app); });
        }
        Kit::place(excluded_->rows(), row, index++);
        kept.emplace(app, row);
    }
    for (auto& [app, gone] : excludedRows_)
        Kit::retire(excluded_->rows(), gone);
    excludedRows_ = std::move(kept);

    // The constructor gives this box a QVBoxLayout, which is what makes the cast valid.
    auto* bars = static_cast<QVBoxLayout*>(barsBox_->layout());
    std::map<QString, AppCard> cards;
    QStringList order;
    int at = 0;
    // AppHidden is ordered by id: the cards are too.
    for (const auto& [app, hidden] : model_.appHidden()) {
        AppCard card;
        if (auto it = cards_.find(app); it != cards_.end()) {
            card = it->second;
            cards_.erase(it);
        } else {
            card = makeCard(app);
        }
        const auto& actions = Action::hideable();
        for (size_t i = 0; i < card.chips.size(); ++i) {
            const bool shown = !model_.isHidden(actions[i], app);
            card.chips[i]->setChosen(shown);
            // Puts the state into words for a screen reader, as otherwise only the colour tells
            // it.
            card.chips[i]->setAccessibleDescription(shown ? QStringLiteral("shown")
                                                          : QStringLiteral("hidden"));
        }
        Kit::place(bars, card.card, at++);
        cards.emplace(app, card);
        order << app;
    }
    // What is left in the old map has no bar in the model any more.
    for (auto& [app, gone] : cards_)
        Kit::retire(bars, gone.card);
    cards_ = std::move(cards);
    cardOrder_ = std::move(order);
    // A hidden widget takes no room in its layout, so the bottom margin of an empty box does not
    // show as a gap.
    barsBox_->setHidden(cardOrder_.isEmpty());
    excluded_->update();
}

// The order as of the last refresh(), not a fresh look at the model.
QStringList AppsPage::cards() const {
    return cardOrder_;
}
