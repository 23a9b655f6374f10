/*
 * Decides what the encryption screens list and say, without touching a widget: which devices to
 * raise, which icon a row gets, and how a contact's key check looks at each moment. For the check,
 * answered() or erred() stores the outcome while tick() moves the step counter, and stepLook() and
 * verdictText() derive rows and wording from both. An outcome that arrives early stays hidden
 * until the counter reaches 3.
 */
#include "screens/encryption/encryption_rules.h"

QList<E2EEDevice> devicesNeedingAttention(const QList<E2EEDevice> &devices, const std::set<qint64> &invalid) {
    QList<E2EEDevice> listed;
    for (const E2EEDevice &device : devices) {
        if (device.current || device.revoked)
            continue;
        if (!device.isSigned || invalid.contains(device.id))
            listed.append(device);
    }
    return listed;
}

QString deviceIcon(const E2EEDevice &device, bool invalid) {
    if (invalid)
        return QStringLiteral("warning");
    if (device.platform == u"web")
        return QStringLiteral("language");
    if (device.platform == u"windows" || device.platform == u"macos" || device.platform == u"linux")
        return QStringLiteral("computer");
    return QStringLiteral("smartphone");
}

std::optional<int> ContactCheckSteps::failedStep() const {
    // Tested before the result, so an error outranks a stored answer and counts as a failure at
    // step 0.
    if (_error)
        return 0;
    if (!_result)
        return std::nullopt;
    switch (_result->result) {
    case PeerCheckResult::noKeys: return 0;
    case PeerCheckResult::invalid: return 1;
    case PeerCheckResult::changed: return 2;
    case PeerCheckResult::ok:
    case PeerCheckResult::firstSeen: break;
    }
    return std::nullopt;
}

bool ContactCheckSteps::tick() {
    // Without an outcome the counter stops at 2, so a slow answer keeps the third row running
    // instead of passing it.
    if (_step < 2 || done())
        ++_step;
    return _step >= 3 && done();
}

StepLook stepLook(const ContactCheckSteps &steps, int index) {
    const std::optional<int> failed = steps.failedStep();
    // Invalid keys give failedStep() 1: at step 3, row 0 falls through to passed, row 1 is
    // failedHere and row 2 is failedAfter.
    if (steps.done() && steps.step() >= 3 && failed && index >= *failed)
        return index == *failed ? StepLook::failedHere : StepLook::failedAfter;
    if (index < steps.step())
        return StepLook::passed;
    if (index == steps.step())
        return StepLook::running;
    return StepLook::waiting;
}

VerdictText verdictText(const ContactCheckSteps &steps, bool verifiedByMe) {
    if (!steps.verdictShown())
        return {QStringLiteral("e2ee_checking"), QStringLiteral("e2ee_checking_desc")};
    // Has to precede the switch: after an error the verdict shows although result() may be empty.
    if (steps.failedWithError())
        return {QStringLiteral("e2ee_verify_failed_title"), QStringLiteral("e2ee_verify_error")};
    switch (steps.result()->result) {
    case PeerCheckResult::noKeys: return {QStringLiteral("e2ee_verify_failed_title"), QStringLiteral("e2ee_verify_no_keys")};
    case PeerCheckResult::invalid: return {QStringLiteral("e2ee_invalid_title"), QStringLiteral("e2ee_invalid")};
    case PeerCheckResult::changed: return {QStringLiteral("e2ee_keys_changed_title"), QStringLiteral("e2ee_keys_changed")};
    case PeerCheckResult::firstSeen: return {QStringLiteral("e2ee_first_seen_title"), QStringLiteral("e2ee_first_seen")};
    case PeerCheckResult::ok: break;
    }
    if (verifiedByMe)
        return {QStringLiteral("e2ee_verified_by_you"), QStringLiteral("e2ee_verified_by_you_hint")};
    return {QStringLiteral("e2ee_verified_auto"), QStringLiteral("e2ee_checked_at")};
}
