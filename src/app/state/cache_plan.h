#pragma once

#include <QList>

#include <algorithm>
#include <cstdint>

// What a cache fill will fetch: the attachments (references of the data
// model), their total size and how many were left out for lack of room.
template <typename Attachment>
struct CachePlan {
    QList<Attachment> attachments;
    std::int64_t totalBytes = 0;
    int leftOut = 0;

    bool isEmpty() const { return attachments.isEmpty(); }
};

// The progress of a running fill, for the screens.
struct CacheFillProgress {
    int filesDone = 0;
    int filesTotal = 0;
    std::int64_t bytesDone = 0;
    std::int64_t bytesTotal = 0;

    double fraction() const {
        if (bytesTotal < 1)
            return 0.0;
        return std::clamp(static_cast<double>(bytesDone) / static_cast<double>(bytesTotal), 0.0, 1.0);
    }
};

// The outcome of a fill; a cancelled fill reports no failures.
struct CacheFillResult {
    int fetched = 0;
    int failed = 0;
};
