#pragma once

#include "platform/outgoing_file.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

// How a group page gets a new photo: a square 512 x 512 JPEG named
// "photo.jpg", or nothing when the user cancelled.
using GroupPhotoPicker = std::function<QCoro::Task<std::optional<OutgoingFile>>(QWidget *context)>;

// Lets the user pick a picture in the file chooser and makes it square: the
// largest centred square, scaled to 512 x 512, as a JPEG (converted on a
// worker thread). A file that is no readable picture gives nothing.
QCoro::Task<std::optional<OutgoingFile>> pickSquarePhoto(QWidget *context);
