#pragma once

#include <QtGlobal>

// A stretch of a text: UTF-16 indexes, end exclusive.
struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const TextRange &) const = default;
};
