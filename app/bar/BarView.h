#pragma once
// The bar's card: one long-lived widget that the controller redraws in place from the
// state at every render(). Its first row is the main row (the kind label, one chip per
// action of the main row, AI and More); the rows below it are filled as the bar grows.
// It reads the model when it draws and observes nothing.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "actions/Action.h"
#include "bar/Chip.h"
#include "bar/Theme.h"
#include "model/BarState.h"

class BriselModel;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class BarView : public QWidget {
  public:
    explicit BarView(BriselModel& model);

    // Rebuilds the rows from `state` (a copy kept until the next draw) and the model.
    void draw(const BarState& state);

    // The chips of the main row, left to right.
    std::vector<Chip*> chips() const;

    // Whether an action's chip shows its symbol and its title, by the button-labels setting.
    static std::optional<QString> symbol(Action action, ButtonLabels labels);
    static bool showsTitle(Action action, ButtonLabels labels);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void fillMainRow();
    Chip* addChip(QString title, Chip::Style style, std::optional<QString> symbol, bool showsTitle,
                  bool focused, std::function<void()> action, const QString& tooltip = {});

    BriselModel& model_;
    BarState state_;
    QVBoxLayout* card_ = nullptr;
    QHBoxLayout* mainRow_ = nullptr;
};
