#pragma once
// The per-application tables the settings keep and the bar's rules read.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

// Per application (desktop-file id), the identifiers of the actions hidden from its bar.
using AppHidden = std::map<QString, QStringList>;
// Per application, per action identifier, how often it was used there.
using AppCounts = std::map<QString, std::map<QString, int64_t>>;
