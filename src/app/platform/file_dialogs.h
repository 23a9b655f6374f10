#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The system's open-file and save-file dialogs. They run while the event loop
// keeps running; tests drive them through their own implementation.
class FileDialogs {
public:
    enum class Filter { picturesAndVideos, pictures, allFiles };

    virtual ~FileDialogs() = default;

    // "Select File", several existing files; an empty list when cancelled.
    virtual QCoro::Task<QStringList> openFiles(Filter filter) = 0;
    // Any file type, starting with the suggested name; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) = 0;

    // The process's dialogs: those a test put in place, else those of the
    // file selector plug-in that the host installed; without either, every
    // dialog answers as cancelled.
    static FileDialogs &instance();
    static void install(std::shared_ptr<FileDialogs> dialogs);
    static void replace(FileDialogs *dialogs);
};
