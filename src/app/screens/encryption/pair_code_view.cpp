/*
 * Stacks an optional hint, a QR panel, the code as text and a privacy line in one column. The QR
 * carries what pairQr() makes of the code, while the text line shows the code itself. The panel
 * has a fixed size, but the text refits its font on every resize, so a narrow window shrinks the
 * code instead of cutting or wrapping it.
 */
#include "screens/encryption/pair_code_view.h"

#include "crypto/pair_code.h"
#include "l10n/l10n.h"
#include "toolkit/theme.h"
#include "widgets/qr_code.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;

namespace {

// The QR code on a white panel with rounded corners that adds 10 px on every
// side, white in both themes.
class QrPanel : public QWidget {
public:
    QrPanel(const QString &payload, int size, const QString &name) {
        setObjectName(QStringLiteral("pair-code-qr"));
        // The 20 px are the 10 px border on both sides: a code of 180 px gives a panel of 200 px,
        // with the code placed at (10, 10).
        setFixedSize(size + 20, size + 20);
        auto *code = new QrCodeView(payload, size, 10, this);
        code->setAccessibleName(name);
        code->move(10, 10);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(panel, Qt::white);
    }
};

// Selectable text on one line, scaled down as a whole when wider than its room.
class FittedCode : public QLabel {
public:
    FittedCode(const QString &text, int pixelSize) : QLabel(text), _pixelSize(pixelSize) {
        setObjectName(QStringLiteral("pair-code-text"));
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setAlignment(Qt::AlignHCenter);
        // Ignoring the width hint keeps a long code from widening the layout; the width comes from
        // the parent, and fit() adapts to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // No width is known yet, so an unlimited room selects the full font size until the first
        // resize.
        fit(std::numeric_limits<int>::max());
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        fit(width());
    }

private:
    void fit(int room) {
        QFont font(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
        font.setWeight(QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        font.setPixelSize(_pixelSize);
        const int natural = QFontMetrics(font).horizontalAdvance(text());
        // The text is measured at full size each time, so it grows back when the room does. With
        // 24 px, a natural width of 300 and a room of 200, the size becomes 24 * 200 / 300 = 16
        // px; it never drops below 8.
        if (natural > room && room > 0)
            font.setPixelSize(std::max(8, _pixelSize * room / natural));
        // Setting the font only when it differs spares a needless relayout from within a resize.
        if (font != this->font())
            setFont(font);
        setMinimumHeight(QFontMetrics(QFont(font)).height());
    }

    int _pixelSize;
};

} // namespace

PairCodeView::PairCodeView(const QString &code, const QString &hint, int size, const QString &language,
                           QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!hint.isEmpty()) {
        auto *hintLine = plainTextLabel(l10n::trLang(language, hint), TextStyle::bodyMedium, ColorRole::onSurface);
        hintLine->setAlignment(Qt::AlignHCenter);
        layout->addWidget(hintLine);
        layout->addSpacing(16);
    }
    layout->addWidget(new QrPanel(pairQr(code), size, l10n::trLang(language, QStringLiteral("e2ee_pair_scan"))), 0,
                      Qt::AlignHCenter);
    const bool large = size >= 180;
    layout->addSpacing(large ? 12 : 8);
    // Added without an alignment so that it gets the full row width, which is the room fit()
    // measures against.
    layout->addWidget(new FittedCode(code, large ? 24 : 22));
    layout->addSpacing(8);
    auto *privateLine =
        plainTextLabel(l10n::trLang(language, QStringLiteral("e2ee_pair_private")), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    privateLine->setAlignment(Qt::AlignHCenter);
    layout->addWidget(privateLine);
    layout->addSpacing(8);
}
