/*
 * Provides the widgets that present the assistant: its picture, the animated dots, message
 * bubbles, the consent notice, an information page and a tip. The painted widgets read the theme
 * at each paint, while the bubble, the notice and the tip take their colours once when built and
 * must be built anew to show others. User actions leave through callbacks, through AppState or
 * through the router.
 */
#include "screens/help/assistant_parts.h"

#include "api/detached.h"
#include "screens/help/help_open.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/buttons.h"
#include "widgets/settings_card.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcAssistantParts, "velmora.screens.help")

namespace {

const QColor kOnlineGreen = QColor::fromRgba(0xFF2E7D32);

class AssistantOnlineDot : public QWidget {
public:
    AssistantOnlineDot(int diameter, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("assistant-online"));
        setFixedSize(diameter, diameter);
        setAccessibleName(l10n::tr(locale(), QStringLiteral("online")));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The rim in the surface colour separates the dot from the face beneath it; the inset of 1
        // below keeps the 2 pixel pen inside the widget.
        painter.setPen(QPen(Theme::current().color(ColorRole::surface), 2));
        painter.setBrush(kOnlineGreen);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

}  // namespace

AssistantAvatar::AssistantAvatar(int size, bool online, QWidget *parent) : QWidget(parent) {
    setFixedSize(size, size);
    auto *face = new QuorinAvatar(size, true, QuorinFace::assistant, this);
    face->setGeometry(0, 0, size, size);
    if (online) {
        // Up to a size of 60 the dot takes 30 percent, rounded down: 44 gives 13. Larger pictures,
        // such as the 88 of the information page, get a fixed 18.
        const int diameter = size > 60 ? 18 : int(size * 0.3);
        // Created after the face, so it is stacked above it; the move puts it flush into the lower
        // right corner.
        auto *dot = new AssistantOnlineDot(diameter, this);
        dot->move(size - diameter, size - diameter);
    }
}

AssistantDots::AssistantDots(QWidget *parent) : QWidget(parent), _cycle(new QVariantAnimation(this)) {
    setFixedSize(44, 20);
    _cycle->setStartValue(0.0);
    _cycle->setEndValue(1.0);
    _cycle->setDuration(1100);
    // Loops without end, one round every 1.1 seconds; each new value asks for a repaint.
    _cycle->setLoopCount(-1);
    connect(_cycle, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    follow();
}

// Each dot is brightest when the value reaches a third of its index, then fades until its next
// turn. At value 0.5, dot 0 has m 1.5 and opacity 0.675, dot 1 has m 0.5 and about 0.89, and dot 2
// has m 2.5 and about 0.46.
qreal AssistantDots::opacity(int index, qreal value) {
    qreal m = std::fmod(3 * value - index, 3.0);
    // std::fmod keeps the sign of its first operand, so a dot whose turn is still to come would
    // get a negative m.
    if (m < 0)
        m += 3;
    return 0.35 + 0.65 * std::clamp(1 - m / 3, 0.0, 1.0);
}

void AssistantDots::follow() {
    if (Theme::current().reduceMotion())
        _cycle->stop();
    else if (_cycle->state() != QAbstractAnimation::Running)
        _cycle->start();
    // Needed when the animation has been stopped, as no further value change would then bring the
    // repaint.
    update();
}

void AssistantDots::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // These events serve as the cue to read the reduced motion setting again, so the dots stop or
    // start while they are visible.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        follow();
}

void AssistantDots::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool still = _cycle->state() != QAbstractAnimation::Running;
    const qreal value = _cycle->currentValue().toReal();
    QColor color = Theme::current().color(ColorRole::onSurfaceVariant);
    for (int i = 0; i < 3; ++i) {
        QColor dot = color;
        // With the animation at rest all three dots share one opacity, instead of freezing at
        // uneven ones.
        dot.setAlphaF(still ? 0.8 : opacity(i, value));
        painter.setBrush(dot);
        // The centres lie at 10, 22 and 34; with a radius of 4 the row spans 6 to 38, centred in
        // the width of 44.
        painter.drawEllipse(QPointF(10 + 12 * i, height() / 2.0), 4, 4);
    }
}

AssistantBubble::AssistantBubble(bool mine, QWidget *content, bool fill, QWidget *parent)
    : QWidget(parent), _fill(fill) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 2, 12, 2);
    _box = new QWidget;
    // The name is also the selector of the style sheet below, which confines the background and
    // corners to the box and spares the widgets inside it.
    _box->setObjectName(mine ? QStringLiteral("assistant-bubble-mine") : QStringLiteral("assistant-bubble"));
    _box->setAttribute(Qt::WA_StyledBackground);
    const Theme &theme = Theme::current();
    const QColor background = theme.color(mine ? ColorRole::primaryContainer : ColorRole::surfaceContainerHigh);
    // The upper corner on the speaker's side is the least rounded.
    _box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 16px; %3: 4px; }")
                            .arg(_box->objectName(), background.name(),
                                 mine ? QStringLiteral("border-top-right-radius") : QStringLiteral("border-top-left-radius")));
    auto *inner = new QVBoxLayout(_box);
    inner->setContentsMargins(14, 10, 14, 10);
    inner->setSpacing(8);
    inner->addWidget(content);
    // The stretch goes on the side away from the speaker, which pushes my bubbles to the right and
    // the others to the left.
    if (mine)
        row->addStretch(1);
    row->addWidget(_box);
    if (!mine)
        row->addStretch(1);
}

void AssistantBubble::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The 24 are the row's left and right margins of 12 each.
    const int available = width() - 24;
    // A width of 324 leaves 300 and a limit of 264; a width of 824 leaves 800 and the fixed limit
    // of 560. The floor of 80 keeps the box usable in a very narrow or not yet laid out widget.
    const int widest = available > 700 ? 560 : int(available * 0.88);
    _box->setMaximumWidth(std::max(widest, 80));
    // With equal minimum and maximum the box takes the full limit, however short its content is.
    if (_fill)
        _box->setMinimumWidth(std::max(widest, 80));
}

QWidget *assistantConsentNotice(const QLocale &locale, std::function<void()> more) {
    const Theme &theme = Theme::current();
    auto *notice = new QWidget;
    notice->setObjectName(QStringLiteral("assistant-consent"));
    auto *row = new QHBoxLayout(notice);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    auto *padlock = new QLabel;
    padlock->setPixmap(toolkit::icon(QStringLiteral("lock_open"), theme.color(ColorRole::error), 18).pixmap(18, 18));
    row->addWidget(padlock, 0, Qt::AlignTop);
    const QString consent = l10n::tr(locale, QStringLiteral("assistant_consent"));
    const QString moreText = l10n::tr(locale, QStringLiteral("assistant_more"));
    QLabel *text = plainTextLabel(QString(), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    text->setTextFormat(Qt::RichText);
    // Both translations are escaped, so characters such as "<" show as text and are not read as
    // markup. One arg() call fills all places at once, so a "%1" inside a translation stays as it
    // is.
    text->setText(QStringLiteral("%1 <a href=\"more\" style=\"color:%2; text-decoration:underline\">%3</a>")
                      .arg(consent.toHtmlEscaped(), theme.color(ColorRole::primary).name(), moreText.toHtmlEscaped()));
    // Gives screen readers the plain words without the link's markup.
    text->setAccessibleName(consent + u' ' + moreText);
    text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Called without a check, so the caller must pass a callable that is not empty.
    QObject::connect(text, &QLabel::linkActivated, notice, [more = std::move(more)] { more(); });
    row->addWidget(text, 1);
    return notice;
}

AssistantInfoPage::AssistantInfoPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("assistant"), {}, parent) {
    setObjectName(QStringLiteral("assistant-info"));
    rebuild();
}

QList<QWidget *> AssistantInfoPage::content() {
    // Read once, so the dot on the picture and the status line agree.
    const bool online = state().assistantOnline();
    auto *head = new QWidget;
    auto *column = new QVBoxLayout(head);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(8);
    column->addWidget(new AssistantAvatar(88, online), 0, Qt::AlignHCenter);
    QLabel *title = plainTextLabel(text(QStringLiteral("assistant")), TextStyle::titleLarge, ColorRole::onSurface);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *status = plainTextLabel(text(online ? QStringLiteral("online") : QStringLiteral("assistant_away")),
                                    TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    status->setObjectName(QStringLiteral("assistant-status"));
    status->setAlignment(Qt::AlignCenter);
    column->addWidget(status);
    auto *more = new SettingsRow({.icon = QStringLiteral("info_outline"),
                                  .title = text(QStringLiteral("assistant_more")),
                                  .chevron = true,
                                  .onTap = [this] {
                                      runDetached(openHelpArticle(this, state(), QStringLiteral("assistant")),
                                                  lcAssistantParts(), "assistant article: ");
                                  }});
    more->setObjectName(QStringLiteral("assistant-more"));
    return {head, new SettingsCard({more})};
}

QAbstractButton *assistantTip(AppState &state, toolkit::Router *router, QWidget *parent) {
    const Theme &theme = Theme::current();
    const QColor ink = theme.color(ColorRole::onSecondaryContainer);
    auto *tip = new TapArea(parent);
    tip->setObjectName(QStringLiteral("assistant-tip"));
    // Makes the tip paint its own background from the Window colour set in the palette below.
    tip->setAutoFillBackground(true);
    QPalette colors = tip->palette();
    colors.setColor(QPalette::Window, theme.color(ColorRole::secondaryContainer));
    colors.setColor(QPalette::WindowText, ink);
    tip->setPalette(colors);
    const QString text = l10n::trLang(state.locale(), QStringLiteral("assistant_tip"));
    tip->setAccessibleName(text);
    auto *row = new QHBoxLayout(tip);
    row->setContentsMargins(16, 6, 6, 6);
    row->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(toolkit::icon(QStringLiteral("forum"), ink, 20).pixmap(20, 20));
    row->addWidget(icon);
    QLabel *label = plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onSecondaryContainer);
    row->addWidget(label, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("assistant-tip-close"));
    const QString closeText = l10n::trLang(state.locale(), QStringLiteral("close"));
    close->setToolTip(closeText);
    close->setAccessibleName(closeText);
    close->setIcon(toolkit::icon(QStringLiteral("close"), ink, 20));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    // The close button lies on the tip but takes its own clicks, so dismissing does not also open
    // the assistant. The state is captured by reference and must outlive the tip.
    QObject::connect(close, &QToolButton::clicked, tip, [&state] { state.endAssistantTip(); });
    row->addWidget(close);
    // The router may be destroyed before the tip is clicked or before the queued call runs, so the
    // guard is checked at both points. Queuing lets the click handler finish before the route
    // changes.
    const QPointer<toolkit::Router> routerGuard(router);
    QObject::connect(tip, &QAbstractButton::clicked, tip, [routerGuard] {
        if (routerGuard)
            QMetaObject::invokeMethod(routerGuard, [routerGuard] {
                if (routerGuard)
                    routerGuard->go(QStringLiteral("/assistant"));
            }, Qt::QueuedConnection);
    });
    return tip;
}
