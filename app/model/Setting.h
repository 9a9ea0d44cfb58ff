#pragma once
// What the settings table's columns say of a setting, as types.

#include "model/SettingsTable.h"

// Whether a setting moves with export and import (the table's fifth column).
enum class Transfer : bool { local, exported };
