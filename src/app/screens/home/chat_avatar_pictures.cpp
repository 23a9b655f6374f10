/*
 * Answers from memory when a row asks for a photo; the first request for one starts a background
 * load, and its success is announced by a signal. The set is a child of the state, which is how
 * later callers find it.
 */
#include "screens/home/chat_avatar_pictures.h"

#include "api/detached.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"

#include <QGuiApplication>
#include <QPointer>

namespace {

// Rows draw avatars 52 px wide at most.
constexpr int rowAvatarSide = 52;

}  // namespace

ChatAvatarPictures &ChatAvatarPictures::of(AppState &state) {
    if (auto *pictures = state.findChild<ChatAvatarPictures *>(QString(), Qt::FindDirectChildrenOnly))
        return *pictures;
    auto *pictures = new ChatAvatarPictures(state, rowAvatarSide);
    pictures->setParent(&state);
    return *pictures;
}

ChatAvatarPictures::ChatAvatarPictures(AppState &state, int side) : _state(state), _side(side) {}

QPixmap ChatAvatarPictures::picture(bool group, qint64 id, qint64 version) {
    if (version < 1)
        return {};
    // The kind keeps a person and a group with equal ids apart: group 7 at version 3 gives
    // "1:7:3".
    const QString key = QStringLiteral("%1:%2:%3").arg(group).arg(id).arg(version);
    if (const auto found = _pictures.constFind(key); found != _pictures.constEnd())
        return *found;
    if (!_tried.contains(key)) {
        // Marked before loading and never unmarked, so repaints do not repeat even a failed load.
        _tried.insert(key);
        runDetached(load(key, group, id, version), lcState(), "avatar: ");
    }
    return {};
}

QCoro::Task<> ChatAvatarPictures::load(QString key, bool group, qint64 id, qint64 version) {
    QPointer<ChatAvatarPictures> self(this);
    QByteArray bytes;
    try {
        if (group)
            bytes = co_await _state.groupAvatarBytes(id, version);
        else
            bytes = co_await _state.avatarBytes(id, version);
    } catch (...) {
        co_return;  // the initials stay
    }
    QPixmap picture;
    // The set may be gone after the wait, so self is tested before members are used.
    if (!self || bytes.isEmpty() || !picture.loadFromData(bytes))
        co_return;
    const qreal ratio = qApp->devicePixelRatio();
    // At ratio 2 a 200 by 100 photo becomes 208 by 104, covering the 104 px square.
    picture = picture.scaled(QSize(_side, _side) * ratio, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(ratio);
    _pictures.insert(key, picture);
    Q_EMIT arrived();
}
