#pragma once

#include <QByteArray>
#include <QString>

// Decrypted voice recordings are played from files of the private "quorin-play" folder (mode 0700), one file
// per player (mode 0600, an unguessable name), deleted when the player is let go, at start and at sign-out.

// Deletes the folder with everything in it (links are removed, never followed); errors are ignored.
void cleanVoiceFiles();
// The file that holds exactly `bytes`: `previous` when it still does, else a new file of the folder
// ("quorin-play-ID-<32 hex>.EXT", the extension from the MIME type), `previous` being deleted. A failure
// leaves no new file behind and raises the error that stopped the writing.
QString voiceFileFor(const QByteArray &bytes, const QString &mime, qint64 attachmentId, const QString &previous = {});
// Deletes the file, never following a link; a file already gone or outside the folder is left alone.
void releaseVoiceFile(const QString &path);
// The folder of decrypted voice recordings.
QString voiceFolder();
