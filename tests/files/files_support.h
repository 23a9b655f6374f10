#pragma once

#include "crypto/send_source.h"

#include <QByteArray>
#include <QCoroTask>
#include <QCoroTimer>
#include <QList>
#include <QtEndian>

#include <functional>
#include <string>

namespace files_support {

// A stream that yields the given pieces in order. Like a download, it lets
// the event loop run now and then: a chain of generators that never
// suspends nests one stack frame per piece in unoptimised builds.
inline ByteStream streamOf(QList<QByteArray> pieces) {
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i % 1024 == 1023)
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_yield pieces[i];
    }
}

// The bytes cut into pieces of the given size.
inline QList<QByteArray> cut(const QByteArray &bytes, qsizetype pieceSize) {
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
        pieces.append(bytes.sliced(at, std::min(pieceSize, bytes.size() - at)));
    return pieces;
}

// Everything a stream yields, joined; rethrows the stream's failure. Each
// block also goes to onBlock when given.
inline QCoro::Task<QByteArray> collect(ByteStream stream, std::function<void(const QByteArray &)> onBlock = {}) {
    QByteArray all;
    for (auto block = co_await stream.begin(); block != stream.end(); co_await ++block) {
        if (onBlock)
            onBlock(*block);
        all.append(*block);
    }
    co_return all;
}

// A deterministic plaintext of the given length.
inline QByteArray pattern(qsizetype length) {
    QByteArray bytes(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = char((i * 131 + i / 65'536) & 0xFF);
    return bytes;
}

// What the call threw as Error, or "no error".
template <typename Error = std::exception>
std::string errorOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const Error &error) {
        return error.what();
    }
    return "no error";
}

// Integers as big- or little-endian bytes.
template <typename Integer>
QByteArray bigEndian(Integer value) {
    QByteArray bytes(sizeof value, '\0');
    qToBigEndian<Integer>(value, bytes.data());
    return bytes;
}

template <typename Integer>
QByteArray littleEndian(Integer value) {
    QByteArray bytes(sizeof value, '\0');
    qToLittleEndian<Integer>(value, bytes.data());
    return bytes;
}

inline QByteArray be16(quint16 value) { return bigEndian(value); }
inline QByteArray be32(quint32 value) { return bigEndian(value); }
inline QByteArray be64(quint64 value) { return bigEndian(value); }
inline QByteArray le32(quint32 value) { return littleEndian(value); }

} // namespace files_support
