#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>

#include <functional>

// Picture loads by key, shared while they run and kept once done: callers
// asking for one key at the same time wait for the same load. A load that
// fails leaves no entry behind, so the next call tries again; everyone who
// waited for it receives the failure.
class AvatarMemo {
public:
    using Load = std::function<QCoro::Task<QByteArray>()>;

    // The bytes under the key, loaded once by load.
    QCoro::Task<QByteArray> get(QString key, Load load);
    // Stores bytes under the key as an already completed load.
    void put(const QString &key, const QByteArray &bytes);
    bool contains(const QString &key) const { return _loads.contains(key); }
    void clear() { _loads.clear(); }

private:
    struct Entry {
        QFuture<QByteArray> future;
        quint64 serial = 0;
    };
    QHash<QString, Entry> _loads;
    quint64 _serial = 0;
};
