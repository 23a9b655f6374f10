#pragma once

#include <QString>

#include <exception>

#include "platform/call_device_errors.h"

// The device exception for a camera capture failure, by its text form:
// CallCameraDenied when it speaks of permission, denial or security,
// CallCameraMissing otherwise. Throw it with std::rethrow_exception.
std::exception_ptr cameraError(const QString &failureText);
// The same for a caught failure of any type (its what() text; none for others).
std::exception_ptr cameraError(const std::exception_ptr &failure);
