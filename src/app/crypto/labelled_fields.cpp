/*
 * Builds unambiguous byte strings from a label and fields; fInt and fStr turn numbers and text
 * into such fields.
 */
#include "crypto/labelled_fields.h"

#include <QtEndian>

#include <limits>
#include <stdexcept>

namespace {
constexpr QByteArrayView labelPrefix = "quorel/v1/";
} // namespace

QByteArray encodeFields(QByteArrayView label, const QByteArrayList &fields) {
    qsizetype total = labelPrefix.size() + label.size();
    for (const auto &field : fields)
        total += 4 + field.size();
    QByteArray encoded;
    encoded.reserve(total);
    encoded.append(labelPrefix).append(label);
    for (const auto &field : fields) {
        // A longer size would be cut to 32 bits and misstate where the field ends.
        if (field.size() > std::numeric_limits<quint32>::max())
            throw std::length_error("labelled field longer than 4 GiB");
        char length[4];
        qToBigEndian(static_cast<quint32>(field.size()), length);
        // The field "ab" becomes 00 00 00 02 61 62; an empty one is four zero bytes.
        encoded.append(length, 4).append(field);
    }
    return encoded;
}

QByteArray fInt(qint64 value) { return QByteArray::number(value); }

QByteArray fStr(const QString &text) { return text.toUtf8(); }
