#pragma once

#include "platform/outgoing_file.h"

#include <QByteArray>
#include <QCoroTask>

#include <optional>

// A picture cropped to its centred square and scaled to 512 by 512, as JPEG
// bytes; empty when the bytes hold no picture.
QByteArray squarePhoto(const QByteArray &picture);

// The user picks a picture; it comes back as a 512 by 512 JPEG file named
// "photo.jpg" (converted off the event loop), or none when the pick was
// cancelled or the file holds no picture.
QCoro::Task<std::optional<OutgoingFile>> pickAndCropPhoto();
