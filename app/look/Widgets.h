#pragma once
// Widget housekeeping shared by the bar, the cards and the settings window.

class QBoxLayout;
class QWidget;

namespace Widgets {

// Takes `widget` out of `layout` and deletes it on the next turn: the press that redrew
// the view may still be inside it.
void discard(QBoxLayout* layout, QWidget* widget);

} // namespace Widgets
