/*
 * Sorts a camera failure into denied or missing by looking for telltale words in its text,
 * ignoring case.
 */
#include "calls/call_devices.h"

#include <array>

std::exception_ptr cameraError(const QString &failureText) {
    static const std::array<QString, 4> deniedWords = {
        QStringLiteral("notallowed"), QStringLiteral("permission"),
        QStringLiteral("denied"), QStringLiteral("security")};
    const QString text = failureText.toLower();
    // NotAllowedError becomes notallowederror, which contains notallowed and so counts as denied;
    // an empty text matches no word and counts as missing.
    for (const QString &word : deniedWords) {
        if (text.contains(word))
            return std::make_exception_ptr(CallCameraDenied());
    }
    return std::make_exception_ptr(CallCameraMissing());
}

std::exception_ptr cameraError(const std::exception_ptr &failure) {
    QString text;
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        text = QString::fromUtf8(error.what());
    } catch (...) {
    }
    return cameraError(text);
}
