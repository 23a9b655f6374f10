/*
 * Converts between UTF-8 bytes and JSON trees; malformed text throws.
 */
#include "api/json.h"

Json parseJson(const QByteArray &bytes) {
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

QByteArray dumpJson(const Json &value) {
    return QByteArray::fromStdString(value.dump());
}
