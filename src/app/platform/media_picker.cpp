/*
 * Turns the paths chosen in an open-file dialog into OutgoingFile objects. The public methods
 * differ in the filter they hand to pick, which does the shared work.
 */
#include "platform/media_picker.h"

#include "platform/external_activity.h"
#include "platform/file_dialogs.h"

namespace {

QCoro::Task<QList<OutgoingFile>> pick(FileDialogs::Filter filter) {
    // The callable stays in this coroutine's frame while run is awaited, so it holds its own copy
    // of the filter.
    const auto dialog = [filter] { return FileDialogs::instance().openFiles(filter); };
    const QStringList paths = co_await ExternalActivity::instance().run(dialog);
    QList<OutgoingFile> files;
    for (const QString &path : paths)
        files.append(OutgoingFile::fromPlatformFile(path));
    co_return files;
}

} // namespace

QCoro::Task<QList<OutgoingFile>> MediaPicker::gallery() { return pick(FileDialogs::Filter::picturesAndVideos); }

QCoro::Task<QList<OutgoingFile>> MediaPicker::cameraShot() { return gallery(); }

QCoro::Task<QList<OutgoingFile>> MediaPicker::documents() { return pick(FileDialogs::Filter::allFiles); }

QCoro::Task<std::optional<OutgoingFile>> MediaPicker::photo(double) {
    // The dialog can return several paths; those after the first are dropped.
    QList<OutgoingFile> chosen = co_await pick(FileDialogs::Filter::pictures);
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}
