#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace velmora::engine {
class Messenger;
}

enum class GalleryResult {
    // The file is in the gallery.
    added,
    // The system refused to open an entry, for lack of permission.
    refused,
    // The system did not complete the entry.
    unreadable,
};

// "GalleryResult." followed by the value's name.
QString toString(GalleryResult result);

// Copies received photos and videos into the system's photo gallery through
// "brastel.quorin/gallery". No host serves that channel on the desktop.
class Gallery {
public:
    // The next chunk of a file, or none at its end; may fail.
    using ChunkReader = std::function<QCoro::Task<std::optional<QByteArray>>()>;

    explicit Gallery(velmora::engine::Messenger &messenger);

    // The desktop has no photo gallery, so no copy is ever started.
    static QCoro::Task<bool> supported();
    // Opens an entry, writes the chunks one by one and closes it. A failure
    // while writing or closing cancels the entry and reaches the caller; a
    // failure to open reaches the caller unchanged.
    QCoro::Task<GalleryResult> add(QString name, QString mediaType, ChunkReader read);
    // Asks for access; false for every failure.
    QCoro::Task<bool> allow();

private:
    velmora::engine::Messenger &_messenger;
};
