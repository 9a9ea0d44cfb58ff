#pragma once
// The bar's AI sub-panel: a header that opens the free question, then the AI actions as
// tiles in titled groups ("Edit", "Do", and "Yours" for the user's own actions). Long-lived
// like the bar view: the tiles are made again only when what they show changes.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "actions/Action.h"
#include "records/CustomAction.h"

class BriselModel;
class AiRuns;
class BarActions;
class BarSurface;
class SessionStarter;
class QLabel;
class QVBoxLayout;

class AIPanel : public QWidget {
  public:
    static constexpr double kTileWidth = 138;
    static constexpr double kHeaderWidth = 422;

    // One tile: an icon square and a one-line title cut with an ellipsis.
    class Tile : public QAbstractButton {
      public:
        Tile(QString symbol, QString title, std::function<void()> action, QWidget* parent);
        const QString& symbol() const { return symbol_; }
        const QString& title() const { return title_; }
        QSize sizeHint() const override;
        QSize minimumSizeHint() const override { return sizeHint(); }

      protected:
        void paintEvent(QPaintEvent* event) override;

      private:
        QString symbol_, title_;
        std::function<void()> action_;
    };

    // The button over the tiles that opens the ask row.
    class Header : public QAbstractButton {
      public:
        Header(std::function<void()> action, QWidget* parent);
        QSize sizeHint() const override;
        QSize minimumSizeHint() const override { return sizeHint(); }

      protected:
        void paintEvent(QPaintEvent* event) override;

      private:
        std::function<void()> action_;
    };

    struct Group {
        QString title;
        std::vector<Tile*> tiles;
    };

    // The quick AI edits, Translate first for a foreign selection.
    static std::vector<Action> editActions(bool foreign);
    // The other AI actions but the free question, which the header offers.
    static std::vector<Action> doActions();

    // The model for the sessions and custom actions it holds, the bar whose sessions panel
    // "To a session" opens, the actions and AI runs the tiles run, and the sessions.
    struct Context {
        BriselModel& model;
        BarSurface& bar;
        BarActions& actions;
        AiRuns& runs;
        SessionStarter& sessions;
    };

    AIPanel(Context context, QWidget* parent);

    // Shows the panel for a selection that is foreign or not, with the sessions and custom
    // actions the model has now.
    void draw(bool foreign);

    Header* header() const { return header_; }
    const std::vector<Group>& groups() const { return groups_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Shown {
        bool foreign = false;
        bool light = false;
        bool sessions = false;
        std::vector<CustomAction> custom;
        bool operator==(const Shown&) const = default;
    };
    void build(const Shown& shown);
    void addGroup(const QString& title, std::vector<Tile*> tiles);

    Context c_;
    QVBoxLayout* stack_ = nullptr;
    Header* header_ = nullptr;
    // The groups' widgets, made again when `shown_` changes.
    std::vector<QWidget*> groupWidgets_;
    std::vector<Group> groups_;
    std::optional<Shown> shown_;
};
