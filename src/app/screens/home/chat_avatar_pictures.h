#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>

class AppState;

// The photos of the list rows' avatars: each person's or group's picture at
// its version, loaded through the state's picture memo, decoded once at the
// size the rows draw it, and kept. Until a photo has arrived, and when there
// is none or it cannot be loaded or read, the rows draw the initials.
// One set serves every list of the state, so a list built again shows the
// photos at once.
class ChatAvatarPictures : public QObject {
    Q_OBJECT
public:
    // The set of the state, made on first use, with pictures `side` pixels wide.
    static ChatAvatarPictures &of(AppState &state);

    // The photo, or a null pixmap while it loads and when there is none.
    // A version below 1 means no photo.
    QPixmap picture(bool group, qint64 id, qint64 version);

Q_SIGNALS:
    // A photo has arrived: the rows showing it repaint.
    void arrived();

private:
    ChatAvatarPictures(AppState &state, int side);
    QCoro::Task<> load(QString key, bool group, qint64 id, qint64 version);

    AppState &_state;
    int _side;
    QHash<QString, QPixmap> _pictures;
    QSet<QString> _tried;  // loading, loaded or failed
};
