#pragma once

#include <QByteArray>
#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

// One load of an attachment's whole plaintext that every caller asking for
// the same attachment shares: the first starts it, later ones await the same
// outcome (bytes or failure).
enum class MediaKind;

// The media cache's entry of an attachment: "a" followed by its id.
QString mediaEntry(qint64 attachmentId);
// The cache's media kind of a MIME type: video, audio, else document.
MediaKind cacheKindOf(const QString &mime);

class ByteLoad : public QObject {
    Q_OBJECT

public:
    // A load that already holds its bytes (an upload's own plaintext).
    static std::shared_ptr<ByteLoad> completed(QByteArray bytes);
    // Starts load at once; its outcome is kept for every waiter.
    static std::shared_ptr<ByteLoad> start(std::function<QCoro::Task<QByteArray>()> load);

    bool finished() const { return _finished; }
    bool failed() const { return bool(_error); }
    QCoro::Task<QByteArray> result();

Q_SIGNALS:
    void ended();

private:
    static QCoro::Task<> run(std::shared_ptr<ByteLoad> self, std::function<QCoro::Task<QByteArray>()> load);
    void end(QByteArray bytes, std::exception_ptr error);

    bool _finished = false;
    QByteArray _bytes;
    std::exception_ptr _error;
};

// One download of an attachment into the media cache, joined by every caller
// that needs that entry meanwhile. It tells how much is stored so far (in
// whole cache parts) and how much arrived, and range readers wait on it for
// bytes shortly ahead of what is stored.
class RawDownload : public QObject {
    Q_OBJECT

public:
    qint64 stored() const { return _stored; }
    bool isFinished() const { return _finished; }
    void advance(qint64 bytes);
    void receive(qint64 bytes) { Q_EMIT received(bytes); }
    void finish(bool storedWhole, std::exception_ptr error);
    // Until stored() reaches bytes or the download ended, failed or not.
    QCoro::Task<> reach(qint64 bytes);
    // True when the entry was stored; the download's failure otherwise.
    QCoro::Task<bool> done();

Q_SIGNALS:
    void storedChanged(qint64 bytes);
    void received(qint64 bytes);
    void ended();

private:
    qint64 _stored = 0;
    bool _finished = false;
    bool _storedWhole = false;
    std::exception_ptr _error;
};

// A fault of the state's own bookkeeping ("clé du fichier 42 inconnue",
// "media not cached", "remise en cache annulée").
class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The same blocks; after each, progress gets the bytes so far / size,
// clamped to 0..1. Without progress or for a size below 1, the stream itself.
QCoro::AsyncGenerator<QByteArray> countedStream(QCoro::AsyncGenerator<QByteArray> stream, qint64 size,
                                                std::function<void(double)> progress);
