/*
 * Checks the plain values behind a call without a service, a clock or a media link. Pairs of
 * connection candidate types go through CallPath::kindOf(), and texts or caught exceptions go
 * through cameraError(). The latter hands back an exception_ptr, so raisedBy() rethrows it and
 * turns its type into an enum value that can be compared. The last test makes sure that the four
 * device exceptions can be caught apart, which the camera checks depend on for their two kinds.
 */
#include "calls/call_devices.h"
#include "calls/call_path.h"
#include "calls_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(CallPathTest, KindOfTheSelectedPair) {
    struct Case {
        std::optional<QString> local;
        std::optional<QString> remote;
        CallPathKind expected;
    };
    const QString host = QStringLiteral("host");
    const QString srflx = QStringLiteral("srflx");
    const QString relay = QStringLiteral("relay");
    // A relay on either side decides, even when the other side is unknown. Local needs host on
    // both sides. Everything else is direct, including a missing type: no type with host is
    // direct, not local.
    const Case cases[] = {
        {host, host, CallPathKind::local},
        {host, srflx, CallPathKind::direct},
        {srflx, relay, CallPathKind::relay},
        {relay, host, CallPathKind::relay},
        {relay, std::nullopt, CallPathKind::relay},
        {std::nullopt, host, CallPathKind::direct},
        {host, std::nullopt, CallPathKind::direct},
        {std::nullopt, std::nullopt, CallPathKind::direct},
        {QStringLiteral("prflx"), host, CallPathKind::direct},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CallPath::kindOf(c.local, c.remote), c.expected)
            << c.local.value_or(QStringLiteral("(none)")).toStdString() << " / "
            << c.remote.value_or(QStringLiteral("(none)")).toStdString();
    }
}

enum class Raised { denied, missing, other };

// Rethrowing is how the type inside an exception_ptr is found out. The pointer must not be null,
// as rethrow_exception() has undefined behaviour then. The last handler turns an unexpected type
// into a failed comparison instead of letting it escape from the test.
Raised raisedBy(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const CallCameraDenied &) {
        return Raised::denied;
    } catch (const CallCameraMissing &) {
        return Raised::missing;
    } catch (...) {
        return Raised::other;
    }
}

TEST(CameraErrorTest, MapsTheFailureTextToDeniedOrMissing) {
    struct Case {
        const char *text;
        Raised expected;
    };
    // Denied is recognised by words in the text, whatever their case, as "PERMISSION" shows.
    // Whatever does not match is missing, including a busy device and an empty text.
    const Case cases[] = {
        {"NotAllowedError: the request is not allowed", Raised::denied},
        {"Camera PERMISSION withheld by the user", Raised::denied},
        {"Access denied", Raised::denied},
        {"SecurityError", Raised::denied},
        {"NotFoundError: Requested device not found", Raised::missing},
        {"Could not open /dev/video0: Device or resource busy", Raised::missing},
        {"", Raised::missing},
    };
    for (const Case &c : cases)
        EXPECT_EQ(raisedBy(cameraError(QString::fromUtf8(c.text))), c.expected) << c.text;
}

TEST(CameraErrorTest, ReadsCaughtFailuresOfAnyType) {
    // The exception's what() text goes through the same rules as the plain texts above, again
    // without regard to case.
    EXPECT_EQ(raisedBy(cameraError(std::make_exception_ptr(std::runtime_error("Permission Denied")))),
              Raised::denied);
    EXPECT_EQ(raisedBy(cameraError(std::make_exception_ptr(std::runtime_error("no such device")))),
              Raised::missing);
    // A failure without a text form reads as a missing camera.
    EXPECT_EQ(raisedBy(cameraError(std::make_exception_ptr(42))), Raised::missing);
    // A null pointer is accepted as input, and the result is a real exception that raisedBy() can
    // rethrow.
    EXPECT_EQ(raisedBy(cameraError(std::exception_ptr())), Raised::missing);
}

TEST(CallDeviceExceptionTest, TheFourKindsAreToldApartByType) {
    // A handler also catches types derived from its own, so the order matters: if the denied
    // microphone derived from the missing one, it would come out as "mic missing" and fail below.
    const auto kindOf = [](const std::exception_ptr &error) -> std::string {
        try {
            std::rethrow_exception(error);
        } catch (const CallMicMissing &) {
            return "mic missing";
        } catch (const CallMicDenied &) {
            return "mic denied";
        } catch (const CallCameraMissing &) {
            return "camera missing";
        } catch (const CallCameraDenied &) {
            return "camera denied";
        }
    };
    EXPECT_EQ(kindOf(std::make_exception_ptr(CallMicMissing())), "mic missing");
    EXPECT_EQ(kindOf(std::make_exception_ptr(CallMicDenied())), "mic denied");
    EXPECT_EQ(kindOf(std::make_exception_ptr(CallCameraMissing())), "camera missing");
    EXPECT_EQ(kindOf(std::make_exception_ptr(CallCameraDenied())), "camera denied");
}

}  // namespace
