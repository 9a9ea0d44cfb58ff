#pragma once
// The Apps page: the applications the bar stays off in, and the per-application bars.

#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

#include "desktop/Workspace.h"
#include "settings/SettingsPage.h"

class AppIndex;
class QAbstractButton;
namespace Kit {
class Card;
class ChoiceButton;
class Row;
} // namespace Kit

class Workspace;

class AppsPage : public SettingsPage {
    Q_OBJECT
  public:
    AppsPage(BriselModel& model, AppIndex& apps, Workspace& workspace, QWidget* parent = nullptr);
    void refresh() override;

    struct Offer {
        QString id;
        QString name;
        bool operator==(const Offer&) const = default;
    };
    // The applications a menu offers: those with a normal window that shows in the
    // taskbar, not this process, not in `excluding`, once each, by name (plain text order).
    static std::vector<Offer> offered(const std::vector<ClientWindow>& windows, qint64 ownPid,
                                      const QStringList& excluding, const AppIndex& apps);
    // The desktop-file ids of chosen entry files: the path below its applications folder,
    // "/" read as "-"; files that are no application entry, or below no such folder, give none.
    static QStringList idsOf(const QStringList& paths, const QStringList& dataDirs);
    // The applications folders of the data folders.
    static QStringList folders(const QStringList& dataDirs);
    // The ids of the applications chosen in a dialog that lists them by name and icon, in the
    // settings window's look; none when cancelled. The applications are read again meanwhile.
    static QStringList pickApps(QWidget* parent, AppIndex& apps);

    // The offers of the "Add an app" menu and of the per-app one, as they would open now.
    std::vector<Offer> excludeOffers() const;
    std::vector<Offer> barOffers() const;
    // The per-app cards shown, by id, in order.
    QStringList cards() const;

  private:
    struct AppCard {
        Kit::Card* card;
        std::vector<Kit::ChoiceButton*> chips;
    };
    QAbstractButton* menuButton(bool forBars);
    AppCard makeCard(const QString& id);
    void chooseApps();

    AppIndex& apps_;
    // Whose windows the menus offer.
    Workspace& workspace_;
    Kit::Card* excluded_;
    Kit::Row* everyApp_;
    Kit::Row* addRow_;
    std::map<QString, Kit::Row*> excludedRows_;
    QWidget* barsBox_;
    std::map<QString, AppCard> cards_;
    QStringList cardOrder_;
};
