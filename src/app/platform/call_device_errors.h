#pragma once

#include <stdexcept>

// What the system says about the call devices.
class CallMicMissing : public std::runtime_error {
public:
    CallMicMissing() : std::runtime_error("no microphone") {}
};
class CallMicDenied : public std::runtime_error {
public:
    CallMicDenied() : std::runtime_error("microphone access denied") {}
};
class CallCameraMissing : public std::runtime_error {
public:
    CallCameraMissing() : std::runtime_error("no camera") {}
};
class CallCameraDenied : public std::runtime_error {
public:
    CallCameraDenied() : std::runtime_error("camera access denied") {}
};
