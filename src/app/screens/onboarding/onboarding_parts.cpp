/*
 * Supplies the pieces the onboarding steps are put together from: a painted rounded surface, the
 * framed recovery key, a centred progress ring and named buttons. The key's text wraps to the
 * width its layout gives it and then fixes its own height to fit, inside a bordered box. The
 * functions return widgets without a parent, so the caller has to place them in a layout or own
 * them. The surface reads the theme at each paint, while the key text takes its colour once, when
 * it is built.
 */
#include "screens/onboarding/onboarding_parts.h"

#include "screens/auth/form_parts.h"
#include "toolkit/theme.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::Theme;

RoundedBox::RoundedBox(Look look, QWidget *parent) : QWidget(parent), _look(look) {}

void RoundedBox::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The 1-pixel pen is centred on the path, so half a pixel of inset keeps it whole: in a box
    // 100 wide the path runs from 0.5 to 99.5 and the line covers 0 to 100.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    if (_look == Look::card)
        painter.fillPath(shape, theme.color(ColorRole::surfaceContainer));
    // Drawn after the fill, which would otherwise cover the inner half of the border.
    painter.strokePath(shape, QPen(theme.color(ColorRole::outlineVariant), 1));
}

namespace {

// Read-only text whose height follows its width, so that the layout gives it
// every line it needs.
class KeyText : public QTextEdit {
public:
    explicit KeyText(const QString &key) {
        setObjectName(QStringLiteral("onb-recovery-key"));
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setContextMenuPolicy(Qt::NoContextMenu);
        // Together with the transparent style sheet this lets the surrounding box show through.
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; }")
                          .arg(Theme::current().color(ColorRole::onSurface).name()));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSize(18);
        mono.setWeight(QFont::DemiBold);
        document()->setDefaultFont(mono);
        document()->setDocumentMargin(0);
        setPlainText(key);
        // Alignment and line height belong to text blocks, so they are applied once the text is in
        // place.
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        QTextBlockFormat block;
        block.setAlignment(Qt::AlignHCenter);
        block.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        all.mergeBlockFormat(block);
        setAccessibleName(key);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    bool hasHeightForWidth() const override { return true; }
    // Measures on a clone, because setting the text width on the live document would disturb its
    // layout. The clone has no parent and must be deleted here. Rounding up, say from 80.2 to 81,
    // keeps the last line from being cut.
    int heightForWidth(int width) const override {
        QTextDocument *measure = document()->clone();
        measure->setTextWidth(width);
        const int height = qCeil(measure->size().height());
        delete measure;
        return height;
    }
    QSize sizeHint() const override { return {200, heightForWidth(width() > 0 ? width() : 360)}; }

protected:
    // Setting the height causes another resize, but the wanted height depends only on the width,
    // so the second pass finds it equal and stops. With both scroll bars off, a height too small
    // would hide lines.
    void resizeEvent(QResizeEvent *event) override {
        QTextEdit::resizeEvent(event);
        const int wanted = heightForWidth(width());
        if (height() != wanted)
            setFixedHeight(wanted);
    }
};

} // namespace

QWidget *recoveryKeyBox(const QString &key) {
    auto *box = new RoundedBox(RoundedBox::Look::bordered);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(new KeyText(key));
    return box;
}

QWidget *centredProgress(const QString &key) {
    auto *area = new QWidget;
    area->setObjectName(key);
    auto *layout = new QVBoxLayout(area);
    // Equal stretches above and below keep the ring in the middle at any height.
    layout->addStretch(1);
    layout->addWidget(new ProgressRing(Theme::current().color(ColorRole::primary)), 0, Qt::AlignCenter);
    layout->addStretch(1);
    return area;
}

KitButton *stepButton(const QString &text, KitButton::Style style, const QString &key, bool enabled) {
    auto *button = new KitButton(text, style);
    button->setObjectName(key);
    button->setEnabled(enabled);
    return button;
}
