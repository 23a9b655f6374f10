#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Views of Qt byte arrays as the unsigned byte pointers that OpenSSL takes.
// An empty view still yields a valid pointer, since some OpenSSL calls reject
// a null one even with a zero length.
inline const unsigned char *opensslBytes(QByteArrayView view) {
    static constexpr unsigned char empty = 0;
    return view.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(view.data());
}

inline unsigned char *opensslBytes(QByteArray &array) { return reinterpret_cast<unsigned char *>(array.data()); }
