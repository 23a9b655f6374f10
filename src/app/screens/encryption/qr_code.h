#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>
#include <vector>

// The modules of a QR code, row by row: dark (true) or light.
struct QrMatrix {
    int width = 0;
    std::vector<bool> modules;

    bool dark(int x, int y) const { return modules[static_cast<size_t>(y * width + x)]; }
};

// The smallest code that holds `payload` as bytes, with low error correction;
// none when it does not fit in any version.
std::optional<QrMatrix> encodeQr(const QByteArray &payload);

// The code drawn black on white in a square of `side` pixels, with `margin`
// white pixels on every side; the modules are whole pixels, centred.
QImage renderQr(const QrMatrix &matrix, int side, int margin);
