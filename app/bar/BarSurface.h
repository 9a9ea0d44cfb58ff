#pragma once
// The bar as its parts use it: the state they read and change, the generation and the AI
// request a result that waited checks, the few ways they change what is shown, and the
// bar-wide switches the view draws and flips. The bar implements it, so the actions, the
// AI runs and the widgets need no more of the bar than this, and none of one another
// through it.

#include <QPointF>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "actions/Action.h"
#include "model/BarState.h"

class BarSurface {
  public:
    // What the bar shows; none while it is hidden.
    virtual const std::optional<BarState>& state() const = 0;
    // The same, to change in place before a render(); null while hidden.
    virtual BarState* shown() = 0;
    // Advanced by every hide() and by a new bar for another text: a result that waited
    // applies itself only while this is the value it started with.
    virtual uint64_t generation() const = 0;
    // The AI request the bar waits for; ended by hide() and showResults().
    virtual const std::optional<QUuid>& aiRequest() const = 0;
    virtual void setAIRequest(std::optional<QUuid> request) = 0;
    // Where the bar was asked to appear, in global coordinates.
    virtual QPointF anchor() const = 0;

    // The rows in place of the shown ones, with the note under them; ends the AI request.
    virtual void showResults(std::vector<ResultRow> rows, std::optional<QString> note) = 0;
    // The note of the shown bar, its rows kept; nothing without a bar.
    virtual void setNote(const QString& note) = 0;
    // A row's mark "✓ Added", set as its add starts, on its own bar only; drawn at the next render.
    virtual void markAdded(const QString& row, uint64_t generation) = 0;
    // Changes the shown state in place and redraws; nothing while the bar is hidden.
    virtual void edit(const std::function<void(BarState&)>& change) = 0;
    // Opens a sub-panel, or closes it when it is open, and redraws.
    virtual void toggle(BarState::Sub sub) = 0;
    // The sessions panel: opened (with a note when no session runs), or closed when open.
    virtual void toggleSessions() = 0;
    // Draws the shown state; nothing while hidden.
    virtual void render() = 0;
    // Puts `text` in place of the selection in the front application, then offers undo.
    virtual void replace(const QString& text) = 0;
    virtual void hide() = 0;

    // The main row's actions for a state, by the stored order, hidden actions and uses.
    virtual std::vector<Action> barActions(const BarState& state) const = 0;
    // The main row's position with the key focus, as the arrow keys move it.
    virtual const std::optional<int>& focus() const = 0;
    // A pinned bar stays when the user switches applications.
    virtual bool pinned() const = 0;
    virtual void setPinned(bool value) = 0;
    // The question typed into the ask field.
    virtual const QString& askText() const = 0;
    virtual void setAskText(QString value) = 0;

  protected:
    ~BarSurface() = default;
};
