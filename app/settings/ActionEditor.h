#pragma once
// The one-line editor of a custom action's chain: its steps as removable chips, a menu that
// appends a step and a menu for what happens with the result. It edits a copy of the
// action and hands every change to its page, which stores it.

#include <QWidget>

#include "records/CustomAction.h"

class QHBoxLayout;
class QToolButton;

class ChainEditor : public QWidget {
    Q_OBJECT
  public:
    explicit ChainEditor(const CustomAction& custom, QWidget* parent = nullptr);
    // Shows the stored action; a chain that did not change keeps its chips.
    void setAction(const CustomAction& custom);
    const CustomAction& action() const { return custom_; }
    // The chips' texts, in order.
    QStringList chips() const;
    QToolButton* stepMenu() const { return add_; }
    QToolButton* finishMenu() const { return finish_; }
    // "→ Fix grammar  ✕"; a stored step that names no action shows as stored.
    static QString chipText(const std::string& step);

  Q_SIGNALS:
    void edited(const CustomAction& custom);

  private:
    void rebuild();
    void change();
    CustomAction custom_;
    QHBoxLayout* chips_;
    std::vector<QWidget*> chipButtons_;
    QToolButton* add_;
    QToolButton* finish_;
};
