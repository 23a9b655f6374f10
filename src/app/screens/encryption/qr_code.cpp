/*
 * Turns bytes into a module matrix with libqrencode and paints such a matrix into a square image.
 * The two steps are separate, so a matrix can be drawn at different sizes.
 */
#include "screens/encryption/qr_code.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

std::optional<QrMatrix> encodeQr(const QByteArray &payload) {
    // Version 0 asks for the smallest version that holds the data.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(payload.size()), reinterpret_cast<const unsigned char *>(payload.constData()),
                          0, QR_ECLEVEL_L),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    QrMatrix matrix;
    matrix.width = code->width;
    matrix.modules.reserve(static_cast<size_t>(code->width * code->width));
    // Each byte describes one module; only its lowest bit tells dark from light, the others carry
    // details of the symbol's structure.
    for (int i = 0; i < code->width * code->width; ++i)
        matrix.modules.push_back((code->data[i] & 1) != 0);
    return matrix;
}

QImage renderQr(const QrMatrix &matrix, int side, int margin) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (matrix.width <= 0)
        return image;
    // Rounding down keeps modules whole: side 200, margin 10 and width 33 give 180 / 33 = 5 px,
    // and the origin (200 - 165) / 2 = 17 px.
    const int module = std::max(1, (side - 2 * margin) / matrix.width);
    const int origin = (side - module * matrix.width) / 2;
    QPainter painter(&image);
    for (int y = 0; y < matrix.width; ++y)
        for (int x = 0; x < matrix.width; ++x)
            if (matrix.dark(x, y))
                painter.fillRect(origin + x * module, origin + y * module, module, module, Qt::black);
    return image;
}
