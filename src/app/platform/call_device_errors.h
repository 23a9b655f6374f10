#pragma once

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
