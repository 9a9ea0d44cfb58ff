/*
 * Maps the saved bar theme to an icon style and applies it again after each theme change; the icon
 * is captured by reference, so it must outlive the connection.
 */
#include "look/IconStyle.h"

#include <QCoreApplication>

#include "look/Look.h"
#include "model/BriselModel.h"

AppIcon::Style IconStyle::current() {
    return Look::isLight() ? AppIcon::Style::paper : AppIcon::Style::mono;
}

QMetaObject::Connection IconStyle::follow(BriselModel& model, AppIcon& icon) {
    return QObject::connect(&model, &BriselModel::settingChanged, &model, [&icon](Setting setting) {
        // Look reads the theme just saved.
        if (setting == Setting::barTheme && QCoreApplication::instance()) icon.set(current());
    });
}
