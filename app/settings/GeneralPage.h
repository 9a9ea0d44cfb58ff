#pragma once
// The General page: the bar's switches, opening at login, the two global shortcuts with
// their recorders, the smart tools and the search engine.

#include <QAbstractButton>
#include <QStringList>

#include <vector>

#include "desktop/Shortcut.h"
#include "settings/SettingsPage.h"

class QLabel;
namespace Kit {
class KeyCaps;
class Pill;
class RowText;
class Segmented;
class Switch;
} // namespace Kit

// A shortcut's key caps, or "Press keys…" while its recording runs.
class RecorderButton : public QAbstractButton {
    Q_OBJECT
  public:
    RecorderButton(const QString& accessibleName, QWidget* parent = nullptr);
    void showKeys(const Shortcut& shortcut, bool recording);
    bool recording() const { return recording_; }
    Kit::KeyCaps* caps() const { return caps_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Kit::KeyCaps* caps_;
    bool recording_ = false;
};

class LiveState;
class SettingsCommands;

class GeneralPage : public SettingsPage {
    Q_OBJECT
  public:
    // `window` is where the recorder takes its keys from.
    GeneralPage(BriselModel& model, const LiveState& live, SettingsCommands& commands, QWidget* window,
                QWidget* parent = nullptr);
    void refresh() override;

    struct SmartTool {
        const char* name; // the kind's name, as stored in smartOff
        const char* title;
        const char* detail;
    };
    static const std::vector<SmartTool>& smartTools();
    // smartOff with `name` switched on (every copy removed) or off (then once, at the end).
    static QStringList switched(QStringList smartOff, const QString& name, bool on);
    // The warning of a recorder row: the keys are the other shortcut's, or the desktop
    // refused them; empty when they work.
    static QString warning(bool sameAsOther, bool registered, const QString& other);

  private:
    const LiveState& live_;
    SettingsCommands& commands_;
    QWidget* window_;
    Kit::Switch* automatic_;
    Kit::Switch* opensAtLogin_;
    Kit::Switch* keyboardSelections_;
    Kit::Switch* ignoreCodeWords_;
    Kit::RowText* shortcutText_;
    RecorderButton* shortcut_;
    Kit::Pill* reset_;
    Kit::RowText* captureText_;
    RecorderButton* capture_;
    Kit::Switch* learnFavourites_;
    Kit::Switch* suggestion_;
    std::vector<Kit::Switch*> tools_;
    Kit::Segmented* engine_;
};
