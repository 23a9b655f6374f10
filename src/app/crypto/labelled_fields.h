#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

// The one input format of every hash, HMAC, signature, HPKE info and
// associated data of the end-to-end layer: "quorel/v1/" and the label, then
// each field as a 4-byte big-endian length followed by its bytes. There is no
// field count and no terminator.
QByteArray encodeFields(QByteArrayView label, const QByteArrayList &fields = {});

// An integer field: its decimal ASCII text.
QByteArray fInt(qint64 value);

// A text field: its UTF-8 bytes.
QByteArray fStr(const QString &text);
