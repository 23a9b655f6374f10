#pragma once

#include "screens/chat/rows/chat_row_item.h"

#include <QColor>
#include <QFont>
#include <QLocale>

// The progress of a message whose files are being prepared and uploaded: "compressing" or "sending", a bar
// filled to the fraction done and the whole percent. 220 px wide, in the bubble's text colour.
class SendingBar : public ChatRowPiece {
public:
    SendingBar(double fraction, bool compressing, QColor color, QLocale locale, qreal textScale = 1.0);

    static constexpr int width = 220;
    // The whole percent shown for a fraction (rounded down, within 0 to 100).
    static int percent(double fraction);

    int heightForWidth(int width) override;
    void paint(QPainter &painter, const QRect &rect) override;
    QString accessibleText() const override;

private:
    QString label() const;

    double _fraction;
    bool _compressing;
    QColor _color;
    QLocale _locale;
    QFont _font;
};
