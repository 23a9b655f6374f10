#pragma once

#include <QByteArray>
#include <QString>

// A picture made ready to leave the device.
struct StrippedImage {
    QByteArray bytes;
    // True when bytes carry no metadata block: the file was rewritten without
    // them, or, when it could not be parsed, its pixels were decoded (with its
    // orientation applied) and encoded afresh. False when bytes are the input
    // unchanged: a type not handled here, or a picture that cannot be decoded.
    bool stripped = false;
};

// Removes what a JPEG ("image/jpeg"), PNG ("image/png") or WebP
// ("image/webp") file says about where, when and with what it was made,
// keeping its image data byte for byte: JPEG loses its EXIF, XMP, comment
// and application segments except JFIF, Adobe and ICC profiles, and keeps
// only its EXIF orientation; PNG loses its text, EXIF and time chunks; WebP
// loses its EXIF and XMP chunks. Never throws. Decoding the fallback may
// take a while for a large picture: call it off the event loop.
StrippedImage stripImageMetadata(const QByteArray &bytes, const QString &mimeType);
