#pragma once

#include "state/app_state.h"
#include "storage/local_db.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Stalls the local store's disk: a read of a named pipe holds the store's one
// file worker until `release`, so every write asked meanwhile waits, as it
// does on a slow disk, while the event loop runs on.
class StalledStore {
public:
    StalledStore(AppState &state, const QString &folder) : _pipe(folder + QStringLiteral("/stall")) {
        _made = ::mkfifo(QFile::encodeName(_pipe).constData(), 0600) == 0;
        auto read = [](LocalDb *db) -> QCoro::Task<> { co_await db->readSealed(QStringLiteral("stall")); };
        state.detach(read(state.db()), "stalled read: ");
    }
    ~StalledStore() { release(); }
    StalledStore(const StalledStore &) = delete;
    StalledStore &operator=(const StalledStore &) = delete;

    bool made() const { return _made; }

    // The read sees an empty pipe; the worker goes on.
    void release() {
        if (!_made)
            return;
        _made = false;
        const int fd = ::open(QFile::encodeName(_pipe).constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }

private:
    QString _pipe;
    bool _made = false;
};

// The store's files as a killed process leaves them: copied aside now, put
// back in place of the folder with `restore` once the process "ended".
class KilledStore {
public:
    explicit KilledStore(QString folder) : _folder(std::move(folder)), _copy(_folder + QStringLiteral(".killed")) {
        QDir().mkpath(_copy);
        const QDir from(_folder);
        for (const QString &name : from.entryList(QDir::Files | QDir::Hidden))
            QFile::copy(from.filePath(name), _copy + QLatin1Char('/') + name);
    }

    void restore() const {
        QDir(_folder).removeRecursively();
        QDir().rename(_copy, _folder);
    }

private:
    QString _folder;
    QString _copy;
};
