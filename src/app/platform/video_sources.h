#pragma once

#include "crypto/send_source.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class VideoPlayer;
class VideoPlayers;

// A video source is either a loopback media server address ("http...") or the
// path of a decrypted file in the private "quorin-video" folder.

// Deletes the video folder with everything in it (links are removed, never
// followed); errors are ignored. Run at start and at sign-out.
void cleanVideoSources();
// Writes the decrypted stream into a new file of the video folder with an
// unguessable name ("ID-<32 hex>.EXT") and answers its path. A failure
// leaves no file behind and raises the error that stopped the writing.
QCoro::Task<QString> createVideoSource(ByteStream chunks, QString mime, qint64 attachmentId);
// Withdraws an address from the loopback server, or deletes the file; a
// file already gone is fine, other errors raise.
void releaseVideoSource(const QString &source);
// The video player plug-in's players, installed by the host; none at first.
void installVideoPlayers(std::shared_ptr<VideoPlayers> players);
// A player of the address or of the local file, not yet initialised; raises
// when there is no video player.
std::unique_ptr<VideoPlayer> videoController(const QString &source);

// "webm", "mov", "mkv", else "mp4".
QString videoExtension(const QString &mime);
// Deletes the file, ignoring every error. No video is compressed before
// sending here, so nothing calls it.
void deleteCompressed(const QString &path);

// The folder of decrypted videos.
QString videoFolder();
