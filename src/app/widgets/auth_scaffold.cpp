/*
 * Assembles the signed-out page in one constructor pass, from the inside out: artwork, title and
 * children go into the card, card and language link into a column, the column into a width-limited
 * body, and that into a scroll area filling the scaffold. The winter look is settled before the
 * card is built and handed to it, so fill, border and corners agree. The card reads the theme at
 * each paint, while the title's font and colour are taken at construction.
 */
#include "widgets/auth_scaffold.h"

#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/common.h"
#include "widgets/kit_state.h"
#include "widgets/language_picker.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

// The card: opaque, or translucent with rounded corners and a faint border in the winter look.
class AuthCard : public QWidget {
public:
    explicit AuthCard(bool winter) : _winter(winter) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        const qreal corner = _winter ? 20 : 12;
        // The half-pixel inset puts the one-pixel border on pixel centres, whole inside the
        // widget.
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), corner, corner);
        QColor fill = theme.dark() ? theme.color(ColorRole::surfaceContainerLow) : QColor(Qt::white);
        if (_winter)
            fill.setAlphaF(0.82);
        painter.fillPath(card, fill);
        if (_winter) {
            QColor border = theme.color(ColorRole::onSurface);
            border.setAlphaF(0.12);
            painter.setPen(border);
            painter.drawPath(card);
        }
    }

private:
    bool _winter;
};

} // namespace

AuthScaffold::AuthScaffold(const QString &title, const QList<QWidget *> &children, bool winter, QWidget *parent)
    : QWidget(parent) {
    const KitState *state = KitState::current();
    // Winter needs the caller's wish, a current state and that state's season; without a state the
    // ordinary look is used.
    _winter = winter && state && state->christmas();
    const Theme &theme = Theme::current();

    auto *card = new AuthCard(_winter);
    card->setObjectName(QStringLiteral("auth-card"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 24);
    cardLayout->setSpacing(16);
    auto *art = new QuorinArt(420, true);
    // The card does not clip its children, so the artwork rounds its own top corners by the card's
    // radius.
    art->setTopCorners(_winter ? 20 : 12);
    cardLayout->addWidget(art);
    auto *heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setFont(theme.font(toolkit::TextStyle::titleLarge));
    heading->setContentsMargins(24, 0, 24, 0);
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, theme.color(ColorRole::onSurface));
    heading->setPalette(palette);
    cardLayout->addWidget(heading);
    for (QWidget *child : children) {
        // The card has no side margins, so that the artwork reaches its edges; each child gets its
        // 24 px inset from a layout of its own.
        auto *row = new QVBoxLayout;
        row->setContentsMargins(24, 0, 24, 0);
        row->addWidget(child);
        cardLayout->addLayout(row);
    }

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 16, 0, 16);
    columnLayout->setSpacing(16);
    columnLayout->addWidget(card);
    columnLayout->addWidget(new LanguageLink);

    auto *centred = new QWidget;
    auto *centredLayout = new QVBoxLayout(centred);
    centredLayout->setContentsMargins(16, 0, 16, 0);
    // The equal stretches centre the column in a tall window and shrink to nothing in a low one,
    // where scrolling takes over.
    centredLayout->addStretch(1);
    centredLayout->addWidget(new PageBody(column, 420));
    centredLayout->addStretch(1);
    centred->setAutoFillBackground(false);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(centred);
    scroll->viewport()->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}
