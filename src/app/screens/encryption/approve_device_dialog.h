#pragma once

#include "crypto/e2ee_records.h"

#include <QCoroTask>

class AppState;
class QWidget;

// Asks whether to approve a device of the account that waits, by the pairing
// code it shows, or to decline it (it is then revoked), or to decide later.
// A device without a pairing tag can only be declined or put off. Completes
// when the dialog has closed and, after a decline, the device was revoked; a
// failure of that revocation is raised.
//
// Control keys: "approve-code" (the code field), "approve-wrong" (the wrong
// code's line), and those of the approval buttons.
QCoro::Task<> approveDeviceDialog(QWidget *screen, AppState &state, E2EEDevice device);
