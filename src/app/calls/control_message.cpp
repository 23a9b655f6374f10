/*
 * Checks the length before it parses, then the shape of what came out.
 */
#include "calls/control_message.h"
#include "api/json.h"

namespace {

constexpr qsizetype maxControlLength = 512;

}  // namespace

std::optional<Json> parseControl(const QString &text) {
    if (text.size() > maxControlLength)
        return std::nullopt;
    // Malformed text gives a discarded value instead of an exception; that is not an object, so
    // the next check turns it away.
    Json message = Json::parse(toStdString(text), nullptr, /*allow_exceptions=*/false);
    if (!message.is_object())
        return std::nullopt;
    const auto type = message.find("t");
    if (type == message.end() || !type->is_string())
        return std::nullopt;
    return message;
}
