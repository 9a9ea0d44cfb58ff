#pragma once
// Places for postal-address selections: the maps web address and the geocoded coordinates.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

#include "model/SettingKeys.h"

class SettingsStore;
class Web;

namespace Places {

// The geocoder's host setting; the public OpenStreetMap one by default.
inline constexpr const char* kGeocoderKey = SettingKeys::geocoderHost.data();
inline constexpr const char* kDefaultGeocoder = "https://nominatim.openstreetmap.org";

// https://maps.google.com/ with q (a search) or daddr (directions) = the address.
std::optional<QUrl> mapURL(const QString& address, bool directions);
// "%.5f, %.5f" with a point, whatever the locale.
QString coordinatesText(double latitude, double longitude);
// The search address for one place; none when the host setting is no usable address
// (https, or http only to this machine).
std::optional<QUrl> geocoderURL(const SettingsStore& settings, const QString& address);
// The first result of the geocoder's JSON answer; none when it has none or does not read.
std::optional<QString> readCoordinates(const QByteArray& json);
// One request per call, identified as Brisel; none when nothing is found or it fails.
QCoro::Task<std::optional<QString>> coordinates(Web& web, const SettingsStore& settings, QString address);

} // namespace Places
