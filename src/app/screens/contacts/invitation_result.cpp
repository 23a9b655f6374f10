// What became of an invitation just created or resent.
#include "screens/contacts/sent_list.h"

#include "screens/home/chat_text.h"
#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/qr_code.h"
#include "widgets/text_label.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;

namespace {

// Builds the dialog that hands over the link as a QR code and as selectable text. The link must be
// present, as it is read without a check; showInvitationResult() makes sure of that.
QWidget *linkDialog(QWidget *context, const Invitation &invitation) {
    const QString link = *invitation.link;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(plainTextLabel(trIn(context, QStringLiteral("invitation_link")), TextStyle::titleLarge, ColorRole::onSurface));
    auto *scrolled = new QWidget;
    auto *content = new QVBoxLayout(scrolled);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);
    content->addWidget(plainTextLabel(trIn(context, QStringLiteral("invitation_not_emailed"), {{QStringLiteral("email"), invitation.email}}),
                                      TextStyle::bodyMedium, ColorRole::onSurface));
    content->addWidget(plainTextLabel(trIn(context, QStringLiteral("invitation_qr_help")), TextStyle::bodyMedium,
                                      ColorRole::onSurfaceVariant));
    auto *code = new QrCodeView(link, 200, 8);
    code->setObjectName(QStringLiteral("invitation-qr"));
    code->setAccessibleName(trIn(context, QStringLiteral("invitation_link")));
    content->addWidget(code, 0, Qt::AlignHCenter);
    QLabel *text = plainTextLabel(link, TextStyle::bodyMedium, ColorRole::onSurface);
    text->setObjectName(QStringLiteral("invitation-link-text"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    content->addWidget(text);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(scrolled);
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which turns on background filling for the widget it
    // receives. Left on, the content would paint its own background over the dialog's.
    scrolled->setAutoFillBackground(false);
    // Measured after the content is complete, because the size hint depends on it. A content of
    // 300 px sets a minimum of 300, while one of 600 px stops at 420 and can scroll.
    scroll->setMinimumHeight(std::min(420, scrolled->sizeHint().height()));
    column->addWidget(scroll);

    auto *copy = new KitButton(trIn(context, QStringLiteral("copy")), KitButton::Style::text);
    copy->setObjectName(QStringLiteral("invitation-copy"));
    copy->setLeadingIcon(QStringLiteral("content_copy"), 18);
    // Copying leaves the dialog open, so the user can still scan the code or read the link.
    QObject::connect(copy, &QAbstractButton::clicked, copy, [link] { QApplication::clipboard()->setText(link); });
    auto *ok = new KitButton(trIn(context, QStringLiteral("ok")), KitButton::Style::filled);
    ok->setObjectName(QStringLiteral("invitation-ok"));
    // Ends the overlay that holds this button. The value true goes unused, as
    // showInvitationResult() drops the result.
    QObject::connect(ok, &QAbstractButton::clicked, ok, [ok] { OverlayHost::finish(ok, true); });
    const QList<QWidget *> buttons{copy, ok};
    return dialogContent(body, buttons);
}

}  // namespace

// Chooses between a short message and the link dialog. The dialog is for an invitation that was
// not emailed and has a non-empty link; the other cases get the message, where the resent flag
// picks the wording. The invitation is taken by value so that it stays valid in the coroutine
// while the dialog is awaited.
QCoro::Task<> showInvitationResult(QWidget *context, Invitation invitation, bool emailed, bool resent) {
    if (emailed || !invitation.link || invitation.link->isEmpty()) {
        if (toolkit::SnackBarHost *host = toolkit::SnackBarHost::of(context))
            host->show({trIn(context, resent ? QStringLiteral("invitation_resent") : QStringLiteral("invitation_sent"),
                             {{QStringLiteral("email"), invitation.email}})});
        co_return;
    }
    OverlayHost *host = OverlayHost::of(context);
    // Without an overlay host around the context there is nowhere to show the dialog, so the call
    // ends quietly.
    if (!host)
        co_return;
    const OverlayHost::Options options{OverlayHost::Kind::dialog, {}, context};
    co_await host->show(linkDialog(context, invitation), options);
}
