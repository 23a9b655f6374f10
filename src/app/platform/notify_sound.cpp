/*
 * Checks the sound's name, makes the shared player when it is first needed, stops it and starts
 * the new file. The player is kept for later calls.
 */
#include "platform/notify_sound.h"

#include "platform/platform_logging.h"

#include <QStringList>

NotifySound &NotifySound::instance() {
    static NotifySound sound;
    return sound;
}

QCoro::Task<> NotifySound::play(QString name) {
    static const QStringList sounds{QStringLiteral("crystal"), QStringLiteral("drop"), QStringLiteral("echo"),
                                    QStringLiteral("chime")};
    // The name becomes part of a path, "drop" giving "sounds/notify_drop.wav", so only listed
    // names go on.
    if (!sounds.contains(name))
        co_return;
    try {
        if (!_player && makePlayer)
            _player = makePlayer();
        if (!_player || !assetPath)
            co_return;
        co_await _player->stop();
        const QString file = assetPath(QStringLiteral("sounds/notify_") + name + QStringLiteral(".wav"));
        co_await _player->play(file);
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote() << "son de notification : " << error.what();
    }
}
