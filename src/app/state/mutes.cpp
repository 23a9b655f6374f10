/*
 * Reads a JSON object entry by entry into a map ordered by id; anything but an object gives an
 * empty map.
 */
#include "state/mutes.h"

#include "api/json_read.h"

std::map<qint64, QDateTime> mutesOf(const Json &object) {
    std::map<qint64, QDateTime> mutes;
    if (!object.is_object())
        return mutes;
    for (const auto &[key, value] : object.items()) {
        bool isInteger = false;
        const qint64 id = QString::fromStdString(key).toLongLong(&isInteger);
        if (!isInteger || !value.is_string())
            continue;
        // Keys such as "7" and "07" both give id 7, and the later one wins.
        if (const auto until = parseDate(toQString(value.get<std::string>())))
            mutes.insert_or_assign(id, *until);
    }
    return mutes;
}
