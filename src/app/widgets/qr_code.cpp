/*
 * Encodes a text as a QR code once, when the view is built, and keeps it as an image of one pixel
 * a module. Painting only enlarges that image by a whole factor and centres it on white.
 */
#include "widgets/qr_code.h"

#include "toolkit/accessibility.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

QImage qrModules(const QString &text) {
    // The length is passed with the UTF-8 bytes, and version 0 lets the library pick the smallest
    // code that holds them.
    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return {};
    const int width = code->width;
    QImage modules(width, width, QImage::Format_Mono);
    modules.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // The library stores the modules row by row, and only the lowest bit of each byte tells dark
    // from light; the others are masked off.
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x)
            modules.setPixel(x, y, code->data[y * width + x] & 1);
    }
    return modules;
}

QrCodeView::QrCodeView(const QString &text, int side, int margin, QWidget *parent)
    : QWidget(parent), _modules(qrModules(text)), _margin(margin) {
    setFixedSize(side, side);
    toolkit::setAccessibleRole(this, QAccessible::Graphic);
}

void QrCodeView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // A null image has width 0, which would be the divisor below; the view then stays a white
    // square.
    if (_modules.isNull())
        return;
    const int room = std::min(width(), height()) - 2 * _margin;
    // With a side of 200, a margin of 16 and 25 modules, 168 px of room give a scale of 6, a 150
    // px code and 25 px of white around it. The scale never drops below 1, even if the code then
    // reaches into the margin.
    const int scale = std::max(1, room / _modules.width());
    const int side = scale * _modules.width();
    const QRect target((width() - side) / 2, (height() - side) / 2, side, side);
    painter.drawImage(target, _modules);
}
