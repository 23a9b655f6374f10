#pragma once

#include "platform/outgoing_file.h"

#include <QCoroTask>
#include <QDateTime>

#include <optional>

namespace velmora::engine {
class Messenger;
class Value;
} // namespace velmora::engine

// What a paste takes from the clipboard instead of text: copied files (and
// whether a folder was among them), or one pasted picture.
struct ClipboardPaste {
    QList<OutgoingFile> files;
    bool folders = false;
};

// Reads the clipboard through the runner's "brastel.quorin/clipboard"
// channel and decides whether a paste hands over files or a picture.
class ClipboardFiles {
public:
    static inline const QString channel = QStringLiteral("brastel.quorin/clipboard");

    // Files win over a picture; a picture wins over text only when the text
    // is a bare address. None: paste the text. A channel without handler or a
    // platform error gives none; an answer of an unexpected shape raises.
    static QCoro::Task<std::optional<ClipboardPaste>> read(velmora::engine::Messenger *messenger);
    static QCoro::Task<std::optional<ClipboardPaste>> read();

    // One address (http, https, file, data or blob) with only white space around it.
    static bool onlyAddress(const QString &text);
    // "image-YYYYMMDDTHHMMSS.png" over the PNG bytes, held in memory.
    static OutgoingFile pastedImage(QByteArray png, const QDateTime &localNow);

    // The PNG bytes of an "image" answer: "png" as given, else "dib" converted
    // in a background worker, else none.
    static QCoro::Task<std::optional<QByteArray>> _png(velmora::engine::Value answer);
};
