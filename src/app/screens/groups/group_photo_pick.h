#pragma once

#include "platform/outgoing_file.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

// How a group page gets a new photo: a square 512 x 512 JPEG named
// "photo.jpg", or nothing when the user cancelled (the crop page by default;
// tests hand in their own).
using GroupPhotoPicker = std::function<QCoro::Task<std::optional<OutgoingFile>>(QWidget *context)>;
