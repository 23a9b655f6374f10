#include "screens/home/e2ee_footer.h"

#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/common.h"

#include <QMouseEvent>
#include <QPainter>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

std::optional<QString> e2eeBannerKey(AppState &state) {
    switch (state.e2ee().status()) {
    case E2EEStatus::ready:
        if (!state.e2ee().pendingDevices().isEmpty())
            return QStringLiteral("e2ee_banner_approve");
        return std::nullopt;
    case E2EEStatus::waitingApproval:
        return QStringLiteral("e2ee_banner_waiting");
    case E2EEStatus::notActivated:
        return QStringLiteral("e2ee_banner_off");
    case E2EEStatus::unknown:
        break;
    }
    return std::nullopt;
}

bool pinFooter(const QWidget *context) { return context->window()->height() >= 500; }

E2EEFooter::E2EEFooter(AppState &state, bool pinned, QWidget *parent)
    : QWidget(parent), _state(state), _pinned(pinned) {
    setObjectName(QStringLiteral("e2ee-footer"));
    setCursor(Qt::PointingHandCursor);
    connect(&state, &AppState::changed, this, &E2EEFooter::refresh);
    refresh();
}

void E2EEFooter::refresh() {
    const E2EEStatus status = _state.e2ee().status();
    if (status == _status)
        return;
    _status = status;
    updateGeometry();
    update();
}

QSize E2EEFooter::sizeHint() const { return {360, _status == E2EEStatus::unknown ? 0 : 44}; }

void E2EEFooter::paintEvent(QPaintEvent *) {
    if (_status == E2EEStatus::unknown)
        return;
    const Theme &theme = Theme::current();
    const QLocale locale = this->locale();
    QString lead;
    QString link;
    QColor color = theme.color(ColorRole::error);
    QString icon = QStringLiteral("lock_open");
    switch (_status) {
    case E2EEStatus::notActivated:
        lead = l10n::tr(locale, QStringLiteral("e2ee_footer_off"));
        link = l10n::tr(locale, QStringLiteral("e2ee_footer_activate"));
        break;
    case E2EEStatus::waitingApproval:
        lead = l10n::tr(locale, QStringLiteral("e2ee_footer_waiting"));
        link = l10n::tr(locale, QStringLiteral("e2ee_footer_approve"));
        break;
    default:
        link = l10n::tr(locale, QStringLiteral("e2ee_footer_on_link"));
        color = e2eeGreen(theme);
        icon = QStringLiteral("lock");
        break;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.color(ColorRole::outlineVariant), 1));
    painter.drawLine(0, 0, width(), 0);
    QFont font = theme.font(TextStyle::bodySmall);
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    bold.setUnderline(_status != E2EEStatus::ready);
    const QString leadText = lead.isEmpty() ? QString() : lead + QLatin1Char(' ');
    const int leadWidth = QFontMetrics(font).horizontalAdvance(leadText);
    const int linkWidth = QFontMetrics(bold).horizontalAdvance(link);
    const int total = 18 + leadWidth + linkWidth;
    qreal x = std::max(8.0, (width() - total) / 2.0);
    const QRectF line(0, 1, width(), height() - 1);
    toolkit::paintIcon(painter, QRectF(x, line.center().y() - 7, 14, 14), icon, color);
    x += 18;
    painter.setPen(color);
    painter.setFont(font);
    painter.drawText(QRectF(x, line.top(), leadWidth + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, leadText);
    x += leadWidth;
    painter.setFont(bold);
    painter.drawText(QRectF(x, line.top(), width() - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(bold).elidedText(link, Qt::ElideRight, int(width() - x)));
}

void E2EEFooter::mouseReleaseEvent(QMouseEvent *event) {
    // The encryption screen belongs to the sign-in and encryption screens; until
    // it exists the footer only tells the state.
    event->accept();
}
