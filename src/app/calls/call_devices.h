#pragma once

#include <QString>

#include <exception>

// A device of a call that cannot be used. The four kinds carry nothing and
// are told apart by their type alone.
class CallDeviceException : public std::exception {};

// No audio input exists.
class CallMicMissing final : public CallDeviceException {
public:
    const char *what() const noexcept override { return "CallMicMissing"; }
};

// Access to the microphone is denied.
class CallMicDenied final : public CallDeviceException {
public:
    const char *what() const noexcept override { return "CallMicDenied"; }
};

// No video input exists, or the capture gave no video.
class CallCameraMissing final : public CallDeviceException {
public:
    const char *what() const noexcept override { return "CallCameraMissing"; }
};

// Access to the camera is denied.
class CallCameraDenied final : public CallDeviceException {
public:
    const char *what() const noexcept override { return "CallCameraDenied"; }
};

// The device exception for a camera capture failure, by its text form:
// CallCameraDenied when it speaks of permission, denial or security,
// CallCameraMissing otherwise. Throw it with std::rethrow_exception.
std::exception_ptr cameraError(const QString &failureText);
// The same for a caught failure of any type (its what() text; none for others).
std::exception_ptr cameraError(const std::exception_ptr &failure);
