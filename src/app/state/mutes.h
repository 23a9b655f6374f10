#pragma once

#include "api/json_fwd.h"

#include <QDateTime>

#include <map>

// The mutes object of the service (conversation id as a key, ISO-8601 time as
// the value) as a map to local times. Keys that are not integers and values
// that are not times are skipped.
std::map<qint64, QDateTime> mutesOf(const Json &object);
