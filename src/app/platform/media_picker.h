#pragma once

#include "platform/outgoing_file.h"

#include <QCoroTask>

#include <optional>

// Picks files in the system's open-file dialog. Each pick counts as time in a
// system dialog (ExternalActivity). Cancelling gives nothing; a dialog that
// cannot be shown raises.
class MediaPicker {
public:
    static QCoro::Task<QList<OutgoingFile>> gallery();
    // No camera here: the same as gallery.
    static QCoro::Task<QList<OutgoingFile>> cameraShot();
    static QCoro::Task<QList<OutgoingFile>> documents();
    // The first chosen picture; maxSide is accepted and not applied here.
    static QCoro::Task<std::optional<OutgoingFile>> photo(double maxSide = 1024);
};
