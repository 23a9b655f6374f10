#pragma once

#include <QByteArrayView>

#include <optional>

// Compares an authentication tag or derived hash in constant time: false when
// the expected tag is absent or the lengths differ, otherwise whether every
// byte is equal, with no early exit.
bool sameTag(std::optional<QByteArrayView> expected, QByteArrayView actual);
