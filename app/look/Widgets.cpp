/*
 * Detaches and hides a widget at once, deleting it later; null does nothing.
 */
#include "look/Widgets.h"

#include <QBoxLayout>
#include <QWidget>

namespace Widgets {

void discard(QBoxLayout* layout, QWidget* widget) {
    if (!widget) return;
    layout->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
}

} // namespace Widgets
