/*
 * Draws a rounded card that tells how many invitations are left. setPanel() stores the new data,
 * compares a text key of what is shown with the last one, and on a difference empties the column
 * and builds it again. A closed or unlimited panel becomes one row with an icon and a text; a
 * weekly one becomes a help text, a bar and a count. The card's background is painted by the view
 * itself, beneath these child widgets.
 */
#include "screens/contacts/invite_panel.h"

#include "screens/home/chat_text.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// The quota bar: 8 px high with round ends, filled to a share.
class QuotaBar : public QWidget {
public:
    // The bar is hidden from accessibility because it is a picture of the quota; the label under
    // it gives the state in words.
    QuotaBar(qreal fill, bool reached, QWidget *parent) : QWidget(parent), _fill(fill), _reached(reached) {
        setFixedHeight(8);
        toolkit::hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(track, theme.color(ColorRole::surfaceContainerHighest));
        // Nothing used leaves the bare track.
        if (_fill <= 0)
            return;
        QPainterPath filled;
        // The fill is a share of the width: 0.4 on a bar 300 px wide paints 120 px. The radius of
        // 4 is half the height, which makes the ends round.
        filled.addRoundedRect(QRectF(0, 0, width() * _fill, height()), 4, 4);
        painter.fillPath(filled, theme.color(_reached ? ColorRole::error : ColorRole::primary));
    }

private:
    qreal _fill;
    bool _reached;
};

QLabel *iconLabel(const QString &name, ColorRole role) {
    auto *label = new QLabel;
    label->setPixmap(toolkit::icon(name, Theme::current().color(role), 24).pixmap(24, 24));
    toolkit::hideFromAccessibility(label);
    return label;
}

}  // namespace

InvitePanelView::InvitePanelView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("invite-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
}

// The locale is part of the key because the texts are translated when the widgets are built: the
// same numbers in another language must rebuild the card.
void InvitePanelView::setPanel(const InvitePanel &panel) {
    const QString shown = QStringLiteral("%1|%2|%3|%4|%5")
                              .arg(int(panel.kind))
                              .arg(panel.quota)
                              .arg(panel.used)
                              .arg(panel.reached)
                              .arg(locale().name());
    // Stored before the comparison, so panel() returns the latest data even when the widgets are
    // kept.
    _panel = panel;
    if (shown == _shown)
        return;
    _shown = shown;
    auto *column = static_cast<QVBoxLayout *>(layout());
    while (QLayoutItem *item = column->takeAt(0)) {
        // The icon row is a nested layout, and deleting a layout does not delete the widgets it
        // arranges. They are removed first, or the old icon and text would stay on the card. For
        // such an item widget() is null, and deleting null does nothing.
        if (item->layout()) {
            while (QLayoutItem *inner = item->layout()->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    if (panel.kind != InvitePanel::Kind::weekly) {
        const bool closed = panel.kind == InvitePanel::Kind::closed;
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(iconLabel(closed ? QStringLiteral("lock") : QStringLiteral("all_inclusive"),
                                 closed ? ColorRole::onSurfaceVariant : ColorRole::primary));
        row->addWidget(plainTextLabel(trIn(this, closed ? QStringLiteral("invites_closed_help") : QStringLiteral("invite_unlimited")),
                                      TextStyle::bodyMedium, ColorRole::onSurface),
                       1);
        column->addLayout(row);
        return;
    }
    const QString quota = QString::number(panel.quota);
    column->addWidget(plainTextLabel(trIn(this, QStringLiteral("invite_weekly_help"), {{QStringLiteral("quota"), quota}}),
                                     TextStyle::bodyMedium, ColorRole::onSurface));
    column->addWidget(new QuotaBar(panel.fill, panel.reached, this));
    // At the limit the count gives way to a notice in the error color, which matches the bar.
    // Below it the label shows the used number against the quota.
    QLabel *count = panel.reached
                        ? plainTextLabel(trIn(this, QStringLiteral("invite_quota_reached")), TextStyle::bodySmall, ColorRole::error)
                        : plainTextLabel(trIn(this, QStringLiteral("invite_quota"),
                                              {{QStringLiteral("used"), QString::number(panel.used)}, {QStringLiteral("quota"), quota}}),
                                         TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    count->setObjectName(QStringLiteral("invite-count"));
    column->addWidget(count);
}

void InvitePanelView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(card, Theme::current().color(ColorRole::surfaceContainerLow));
}
