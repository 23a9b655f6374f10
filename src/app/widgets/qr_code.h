#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The modules of a QR code for `text` (black on white, one pixel a module, no
// quiet zone); a null image when the text does not fit in a code.
QImage qrModules(const QString &text);

// A QR code drawn black on a white square with a margin; the modules scale
// to the largest whole size that fits, so the code stays sharp. A screen
// reader finds an image, which its page names for what the code is for.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    QrCodeView(const QString &text, int side, int margin, QWidget *parent = nullptr);

    const QImage &modules() const { return _modules; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage _modules;
    int _margin;
};
