#pragma once
// The settings window's navigation: the logo and name, then the pages in four groups.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <span>
#include <vector>

class BriselModel;
class SettingsCommands;
class QLabel;

struct NavItem {
    const char* id; // the page identifier stored in settingsPage
    const char* title;
    const char* symbol;   // the icon's symbol name
    uint32_t top, bottom; // the icon tile's gradient, 0xRRGGBB
};

struct NavGroup {
    const char* title;
    std::vector<NavItem> items;
};

class NavRow : public QAbstractButton {
    Q_OBJECT
  public:
    NavRow(const NavItem& item, QWidget* parent = nullptr);
    const NavItem& item() const { return item_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    NavItem item_;
    bool selected_ = false;
};

class Sidebar : public QWidget {
    Q_OBJECT
  public:
    Sidebar(BriselModel& model, SettingsCommands& commands, QWidget* parent = nullptr);
    static const std::vector<NavGroup>& groups();
    // The item of a page identifier, exact and case-sensitive; null for none.
    static const NavItem* item(const QString& id);

    // The selected row and the logo's style from the model and the bar's look.
    void refresh();
    const std::vector<NavRow*>& rows() const { return rows_; }
    NavRow* row(const QString& id) const;
    bool logoIsLight() const { return logoLight_; }

  private:
    void choose(const NavItem& item);
    BriselModel& model_;
    SettingsCommands& commands_;
    QLabel* logo_;
    int logoLight_ = -1;
    std::vector<NavRow*> rows_;
};
