#pragma once
// The settings window: the sidebar and the rounded page panel, 880 × 600, dark whatever
// the desktop's theme, in Qt's Fusion style so it looks the same everywhere. It follows the
// model and the live state: one refresh per update of either (each coalesces them per turn) of
// the sidebar and the page shown; a hidden window refreshes when shown again.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class Accessibility;
class AccessibilityBus;
class AppIndex;
class Applications;
class ClaudeService;
class Clock;
class HookSetup;
class Notifier;
class Workspace;
class BarController;
class BriselModel;
class FeedbackForm;
class LiveState;
class QScrollArea;
class SettingsCommands;
class SettingsPage;
class Sidebar;
class Updates;
namespace Kit {
class Note;
}

class SettingsWindow : public QWidget {
    Q_OBJECT
  public:
    // What the window and its pages use; the first-run window takes a part of it.
    struct Context {
        BriselModel& model;
        LiveState& live;
        SettingsCommands& commands;
        FeedbackForm& feedbackForm;
        // Null where no update checks run.
        Updates* updates;
        // The bar the previews make their sample's state and views with.
        BarController& bar;
        // What the pages ask of the platform; each page is given the ones it uses.
        struct Desktop {
            Clock& clock;
            Accessibility& accessibility;
            AccessibilityBus& accessibilityBus;
            Notifier& notifier;
            Workspace& workspace;
            ClaudeService& claude;
            HookSetup& hooks;
            Applications& applications;
            std::function<bool(int32_t pid)> processRuns;
        } desktop;
    };

    // `showFirstRun` shows the first-run window (the About page offers it); none in a window
    // made alone.
    explicit SettingsWindow(Context context, std::function<void()> showFirstRun = {},
                            QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // The page a stored identifier shows: itself when it names a page (exactly), else
    // "general".
    static QString pageFor(const QString& settingsPage);

    Sidebar& sidebar() const { return *sidebar_; }
    AppIndex& apps() const { return *apps_; }
    QString currentPage() const { return current_; }
    SettingsPage* page(const QString& id) const;
    QScrollArea* scrollArea() const { return scroll_; }

    // Brings the sidebar and the page shown up to date.
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    void showPage(const QString& id);
    SettingsPage* build(const QString& id);
    void endRecording();

    Context c_;
    std::function<void()> showFirstRun_;
    std::unique_ptr<AppIndex> apps_;
    Sidebar* sidebar_;
    QWidget* panel_;
    QScrollArea* scroll_;
    Kit::Note* saveProblem_;
    std::map<QString, SettingsPage*> pages_;
    QString current_;
    // The user moved the focus with Tab since the window was shown.
    bool tabbed_ = false;
};
