/*
 * Turns the end-to-end encryption status held by the app state into a banner key and a painted,
 * clickable footer line. The footer keeps its own copy of the status: each change signal of the
 * state leads to a comparison, and a new status sets the text, the focus policy and the size
 * before a repaint is asked for. Sizing and painting read that copy, not the service. The
 * announced and the painted words come from one helper, so they stay in step.
 */
#include "screens/home/e2ee_footer.h"

#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/encryption/e2ee_screen.h"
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
        // Once encryption is ready, the banner appears only while a device waits for approval;
        // with an empty list there is no key.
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

namespace {

// The lead text (maybe empty) and the link text of the footer for a status.
std::pair<QString, QString> footerTexts(E2EEStatus status, const QLocale &locale) {
    const auto tr = [&locale](const char *key) { return l10n::tr(locale, QString::fromLatin1(key)); };
    switch (status) {
    case E2EEStatus::notActivated: return {tr("e2ee_footer_off"), tr("e2ee_footer_activate")};
    case E2EEStatus::waitingApproval: return {tr("e2ee_footer_waiting"), tr("e2ee_footer_approve")};
    case E2EEStatus::ready: return {QString(), tr("e2ee_footer_on_link")};
    case E2EEStatus::unknown: break;
    }
    return {};
}

} // namespace

// Measures the top-level window, not the widget passed in: 499 gives false, 500 gives true. A
// widget that has no parent yet is its own window, so the answer can differ once it is placed.
bool pinFooter(const QWidget *context) { return context->window()->height() >= 500; }

E2EEFooter::E2EEFooter(AppState &state, bool pinned, QWidget *parent)
    : QAbstractButton(parent), _state(state), _pinned(pinned) {
    setObjectName(QStringLiteral("e2ee-footer"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(&state, &AppState::changed, this, &E2EEFooter::refresh);
    connect(this, &QAbstractButton::clicked, this,
            [this] { _state.detach(openE2EEScreen(this, _state), "e2ee page: "); });
    refresh();
}

void E2EEFooter::refresh() {
    const E2EEStatus status = _state.e2ee().status();
    // The state signals changes of many kinds; an equal status ends here without a new layout or
    // repaint.
    if (status == _status)
        return;
    _status = status;
    // What a screen reader announces: the line as it reads.
    const auto [lead, link] = footerTexts(status, locale());
    setText(lead.isEmpty() ? link : lead + QLatin1Char(' ') + link);
    setAccessibleName(text());
    // With an unknown status the line has no height, so it must not take keyboard focus either.
    setFocusPolicy(status == E2EEStatus::unknown ? Qt::NoFocus : Qt::StrongFocus);
    // The size hint moves between 0 and 44 with the status, and the parent layout asks for it
    // again only after this call.
    updateGeometry();
    update();
}

QSize E2EEFooter::sizeHint() const { return {360, _status == E2EEStatus::unknown ? 0 : 44}; }

void E2EEFooter::paintEvent(QPaintEvent *) {
    if (_status == E2EEStatus::unknown)
        return;
    const Theme &theme = Theme::current();
    const QLocale locale = this->locale();
    const auto [lead, link] = footerTexts(_status, locale);
    const bool ready = _status == E2EEStatus::ready;
    const QColor color = ready ? e2eeGreen(theme) : theme.color(ColorRole::error);
    const QString icon = ready ? QStringLiteral("lock") : QStringLiteral("lock_open");
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasFocus() || isDown()) {
        QColor tint = color;
        // A pressed footer that also has focus takes the stronger tint, 0.12.
        tint.setAlphaF(isDown() ? 0.12 : 0.08);
        painter.fillRect(rect(), tint);
    }
    painter.setPen(QPen(theme.color(ColorRole::outlineVariant), 1));
    painter.drawLine(0, 0, width(), 0);
    QFont font = theme.font(TextStyle::bodySmall);
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    bold.setUnderline(_status != E2EEStatus::ready);
    const QString leadText = lead.isEmpty() ? QString() : lead + QLatin1Char(' ');
    // The two parts are measured apart because the link is bold and so wider. The joining space
    // counts with the lead.
    const int leadWidth = QFontMetrics(font).horizontalAdvance(leadText);
    const int linkWidth = QFontMetrics(bold).horizontalAdvance(link);
    // The 18 is the 14 wide icon plus a gap of 4. With a width of 360, a lead of 150 and a link of
    // 80 the total is 248, so the icon starts at 56 and the text at 74. A total wider than the
    // footer would give a negative start, which the minimum of 8 prevents.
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
    // Only the link is shortened, to the room left after the lead.
    painter.drawText(QRectF(x, line.top(), width() - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(bold).elidedText(link, Qt::ElideRight, int(width() - x)));
}

