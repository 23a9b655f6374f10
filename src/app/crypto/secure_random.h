#pragma once

#include <QByteArray>

#include <cstdint>

// Bytes from the operating system's secure random source (OpenSSL RAND_bytes).
// Throws std::runtime_error when the source fails.
QByteArray secureRandomBytes(qsizetype count);

// A uniformly distributed secure random integer in [0, bound); bound > 0.
std::uint64_t secureRandomBelow(std::uint64_t bound);
