/*
 * Draws the coloured notice boxes and puts together the warnings for a device that waits for
 * approval. One warning flag picks the icon and both colours of a box, so text and background come
 * from a matching pair. waitingWarnings() turns the state of the encryption service into finished
 * boxes, each with its own contact button, and hands them over without a parent.
 */
#include "screens/encryption/e2ee_notice.h"

#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/help/contact_team_page.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Has to be switched by the same flag as foregroundOf(), since the theme's colours are legible
// only in these pairs.
QColor backgroundOf(bool warning) {
    return Theme::current().color(warning ? ColorRole::errorContainer : ColorRole::secondaryContainer);
}
QColor foregroundOf(bool warning) {
    return Theme::current().color(warning ? ColorRole::onErrorContainer : ColorRole::onSecondaryContainer);
}

QLabel *noticeText(const QString &text, TextStyle style, const QColor &color, bool bold) {
    auto *label = new QLabel(text);
    // Plain text keeps Qt from reading markup into a title or text that happens to contain it.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = Theme::current().font(style);
    if (bold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

E2EENotice::E2EENotice(const QString &title, const QString &text, bool warning, QWidget *actions, QWidget *parent)
    : QWidget(parent), _warning(warning) {
    const QColor foreground = foregroundOf(warning);
    auto *outer = new QHBoxLayout(this);
    // 12 px around the box except above, 16 px inside it.
    outer->setContentsMargins(12 + 16, 16, 12 + 16, 12 + 16);
    outer->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(toolkit::icon(warning ? QStringLiteral("warning") : QStringLiteral("vpn_key"), foreground, 24)
                        .pixmap(24, 24));
    icon->setFixedSize(24, 24);
    outer->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(noticeText(title, TextStyle::bodyLarge, foreground, true));
    column->addSpacing(6);
    column->addWidget(noticeText(text, TextStyle::bodyMedium, foreground, false));
    // The layout gives the actions widget to the notice, which deletes it along with itself.
    // Without actions the gap above them is left out too.
    if (actions) {
        column->addSpacing(12);
        column->addWidget(actions);
    }
    outer->addLayout(column, 1);
    setAccessibleName(title);
}

void E2EENotice::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The insets must agree with the outer part of the margins set in the constructor. A notice of
    // 400 by 100 px gets a box of 376 by 88 px from (12, 0), flush with the top edge.
    box.addRoundedRect(QRectF(rect()).adjusted(12, 0, -12, -12), 16, 16);
    painter.fillPath(box, backgroundOf(_warning));
}

KitButton *contactTeamButton(AppState &state, const QString &language) {
    auto *button = new KitButton(l10n::trLang(language, QStringLiteral("contact_team")), KitButton::Style::outlined);
    button->setObjectName(QStringLiteral("e2ee-contact-team"));
    // Fixed to the warning colours, so the button suits a warning box and not a plain notice.
    const QColor foreground = foregroundOf(true);
    button->setAccent(foreground);
    button->setBorder(foreground);
    // The button is both sender and context, so the connection ends with it. The app state is held
    // by reference and has to outlive the button.
    QObject::connect(button, &QAbstractButton::clicked, button, [button, &state] {
        state.detach(openContactTeam(button, state, QStringLiteral("keys")), "contact: ");
    });
    return button;
}

QList<QWidget *> waitingWarnings(AppState &state, const QString &language) {
    const auto tr = [&language](const char *key) { return l10n::trLang(language, QString::fromLatin1(key)); };
    const E2EEService &e2ee = state.e2ee();
    QList<QWidget *> notices;
    // The two conditions are tested independently, so the list can hold none, one or both. Each
    // notice makes a new contact button, because a widget can have just one parent.
    if (e2ee.keysReplaced()) {
        auto *notice = new E2EENotice(tr("e2ee_replaced_title"), tr("e2ee_replaced"), true,
                                      contactTeamButton(state, language));
        notice->setObjectName(QStringLiteral("notice-e2ee_replaced"));
        notices.append(notice);
    }
    if (e2ee.unproven()) {
        auto *notice = new E2EENotice(tr("e2ee_unproven_title"), tr("e2ee_unproven"), true,
                                      contactTeamButton(state, language));
        notice->setObjectName(QStringLiteral("notice-e2ee_unproven"));
        notices.append(notice);
    }
    // The notices have no parent yet: the caller must add them to a layout or delete them.
    return notices;
}
