#pragma once

#include "api/json_fwd.h"

#include <QString>

#include <optional>

// Reads one message from a call's "control" data channel: a JSON object
// whose member "t" is a text naming its type. Anything else, and any text
// longer than 512 characters (never decoded), gives none.
std::optional<Json> parseControl(const QString &text);
