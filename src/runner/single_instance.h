#pragma once

#include <QLockFile>
#include <QObject>

#include <memory>

class QLocalServer;

namespace runner {

// One running instance per user session: a lock file in the user's runtime
// folder, and beside it a local socket on which a later start asks the
// running instance to show its window.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder`: the user's private runtime folder.
    explicit SingleInstance(const QString &folder);
    ~SingleInstance() override;

    // True when this process is the only instance (or the lock cannot be
    // made at all, so no check is possible); it then listens for later starts.
    bool acquire();
    // Asks the running instance to show its window. False when it cannot be
    // reached (for example while it is still starting).
    bool askRunningInstanceToShow();

Q_SIGNALS:
    // A later start asked for the window.
    void showRequested();

private:
    void listen();
    void accept();

    QString _lockPath;
    QString _socketPath;
    QLockFile _lock;
    QLocalServer *_server = nullptr;
};

} // namespace runner
