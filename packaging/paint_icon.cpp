// Paints the application icon at the sizes given:
//   paint_icon <size> <file.png> [<size> <file.png> ...]
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage paintIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);

    // A rounded square in the brand's blue-violet.
    QLinearGradient background(0, 0, 256, 256);
    background.setColorAt(0, QColor(0x4f, 0x6b, 0xf5));
    background.setColorAt(1, QColor(0x7a, 0x3f, 0xd6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 56, 56);

    // A speech bubble with its tail at the lower left.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(48, 58, 160, 116), 40, 40);
    QPainterPath tail;
    tail.moveTo(72, 160);
    tail.lineTo(58, 206);
    tail.lineTo(112, 170);
    tail.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(bubble.united(tail));

    // Three dots of a message being written.
    painter.setBrush(QColor(0x5b, 0x55, 0xe8));
    for (int dot = 0; dot < 3; ++dot)
        painter.drawEllipse(QPointF(92 + dot * 36, 116), 13, 13);
    return image;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    if (argc < 3 || argc % 2 == 0) {
        std::fputs("usage: paint_icon <size> <file.png> [...]\n", stderr);
        return 2;
    }
    for (int index = 1; index + 1 < argc; index += 2) {
        const int size = QString::fromLocal8Bit(argv[index]).toInt();
        const QString file = QString::fromLocal8Bit(argv[index + 1]);
        if (size <= 0 || !QDir().mkpath(QFileInfo(file).path()) || !paintIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "paint_icon: cannot write %s\n", argv[index + 1]);
            return 1;
        }
    }
    return 0;
}
