#pragma once

#include "crypto/e2ee_records.h"
#include "crypto/peer_keys.h"

#include <QList>
#include <QString>

#include <optional>
#include <set>

// The account's devices that need the user's attention, in the service's
// order: not this one, not revoked, and either waiting for approval (no
// signature) or signed by a key that does not hold.
QList<E2EEDevice> devicesNeedingAttention(const QList<E2EEDevice> &devices, const std::set<qint64> &invalid);

// The icon of a device's row: a warning for an invalid one, else by platform.
QString deviceIcon(const E2EEDevice &device, bool invalid);

// The three steps of a contact's key check, paced by a timer: the first two
// pass on the first two ticks whatever the check does; the third waits for
// the answer and passes on the first tick after it. The verdict shows at step 3.
class ContactCheckSteps {
public:
    int step() const { return _step; }
    const std::optional<PeerCheck> &result() const { return _result; }
    bool failedWithError() const { return _error; }
    bool done() const { return _result.has_value() || _error; }
    // Once the verdict shows: whether it is a failure.
    bool verdictShown() const { return _step >= 3 && done(); }
    bool failed() const { return verdictShown() && failedStep().has_value(); }
    // The step that failed: 0 for an error or no keys, 1 for invalid keys, 2 for changed keys.
    std::optional<int> failedStep() const;

    void answered(PeerCheck check) { _result = std::move(check); }
    void erred() { _error = true; }
    // One tick of the timer; true when the timer is to stop.
    bool tick();

private:
    int _step = 0;
    std::optional<PeerCheck> _result;
    bool _error = false;
};

// How one step row shows.
enum class StepLook { failedHere, failedAfter, passed, running, waiting };
StepLook stepLook(const ContactCheckSteps &steps, int index);

// The translation keys of the title and text of the check's verdict (or of
// the checking state before it).
struct VerdictText {
    QString title;
    QString text;
};
VerdictText verdictText(const ContactCheckSteps &steps, bool verifiedByMe);
