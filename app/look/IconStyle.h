#pragma once
// The application icon's style follows the bar's theme: the paper logo while the bars are
// light, the mono one while they are dark.

#include <QMetaObject>

#include "base/AppIcon.h"

class BriselModel;

namespace IconStyle {

// The style for the theme saved now ("system" follows the desktop's appearance).
AppIcon::Style current();
// From now on every change of the bar's theme sets the icon's style; the connection ends
// with the model.
QMetaObject::Connection follow(BriselModel& model, AppIcon& icon);

} // namespace IconStyle
