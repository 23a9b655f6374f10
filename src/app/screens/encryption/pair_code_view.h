#pragma once

#include <QString>
#include <QWidget>

// This device's pairing code as a QR code on a white panel and as text that
// can be copied, with a line saying to keep it private.
//
// Control keys: "pair-code-qr", "pair-code-text".
class PairCodeView : public QWidget {
    Q_OBJECT
public:
    // `hint` is a translation key shown above the code; `size` is the QR's side.
    PairCodeView(const QString &code, const QString &hint, int size, const QString &language,
                 QWidget *parent = nullptr);
};
