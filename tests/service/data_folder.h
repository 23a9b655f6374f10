#pragma once

#include <QString>

#include <optional>
#include <set>

class LoopbackService;

// The folder in which the service keeps its data across restarts: its
// records in "service.json" and each stored attachment's sealed bytes in
// "files/<id>". Every file is replaced atomically (written whole, then
// renamed over the old one), so a service stopped at any moment leaves the
// last saved state. The folder is private to this user.
class DataFolder {
public:
    explicit DataFolder(QString path) : _path(std::move(path)) {}

    QString path() const { return _path; }

    // Each answers the error, or none when it worked.
    // Makes the folder when missing.
    std::optional<QString> open();
    // Reads the saved data into the service; a folder without any leaves it as it is.
    std::optional<QString> load(LoopbackService &service);
    // Saves the service's data, with the attachment files not saved yet.
    std::optional<QString> save(LoopbackService &service);

private:
    QString _path;
    // The attachments whose bytes are in their files.
    std::set<qint64> _savedFiles;
};
