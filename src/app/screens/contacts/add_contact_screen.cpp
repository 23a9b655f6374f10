/*
 * Builds the page that adds a contact by e-mail and drives the one request it makes. The button
 * and the Return key both end in `send()`, which checks the address, marks the page busy, awaits
 * the state's answer and then shows either an invitation result or a snack bar. `_busy` and the
 * current text together decide whether the button is enabled, so each change to either must be
 * followed by `refreshSendButton()`. The invitation panel follows the state's change signal, while
 * the sent list is told to reload after an invitation.
 */
#include "screens/contacts/add_contact_screen.h"

#include "api/detached.h"
#include "screens/auth/form_parts.h"
#include "screens/contacts/contacts_rules.h"
#include "screens/contacts/invite_panel.h"
#include "screens/contacts/sent_list.h"
#include "screens/home/chat_page_bar.h"
#include "screens/home/chat_text.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "state/signup_checks.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/router.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/email_tick.h"
#include "widgets/text_label.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// A card with one row: an icon, a title over a subtitle, a chevron.
class ShareCardRow : public QAbstractButton {
public:
    ShareCardRow(const QString &icon, const QString &title, const QString &subtitle, QWidget *parent)
        : QAbstractButton(parent), _icon(icon), _subtitle(subtitle) {
        // The title is kept as the button's own text, which `paintEvent` reads back through
        // `text()`; only the subtitle needs a field.
        setText(title);
        setAccessibleName(title);
        setAccessibleDescription(subtitle);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override { return {320, 72}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(card, theme.color(underMouse() ? ColorRole::surfaceContainerHigh : ColorRole::surfaceContainerLow));
        toolkit::paintIcon(painter, QRectF(16, (height() - 28) / 2.0, 28, 28), _icon, theme.color(ColorRole::primary));
        // The text starts 16 px after the icon, which spans 16 to 44, and stops 8 px before the
        // chevron, which starts 36 px from the right edge. A row 320 px wide leaves 216 px for
        // text; longer strings are elided to that width.
        const QRect texts(60, 0, width() - 60 - 44, height());
        painter.setFont(theme.font(TextStyle::bodyLarge));
        painter.setPen(theme.color(ColorRole::onSurface));
        const QFontMetrics titleMetrics(painter.font());
        // The title's box ends at the vertical middle and the subtitle's starts 2 px below it, so
        // the pair stays centred around that line whatever the font heights are.
        painter.drawText(QRect(texts.left(), height() / 2 - titleMetrics.height(), texts.width(), titleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignBottom, titleMetrics.elidedText(text(), Qt::ElideRight, texts.width()));
        painter.setFont(theme.font(TextStyle::bodySmall));
        painter.setPen(theme.color(ColorRole::onSurfaceVariant));
        const QFontMetrics lineMetrics(painter.font());
        painter.drawText(QRect(texts.left(), height() / 2 + 2, texts.width(), lineMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                         lineMetrics.elidedText(_subtitle, Qt::ElideRight, texts.width()));
        toolkit::paintIcon(painter, QRectF(width() - 36, (height() - 24) / 2.0, 24, 24), QStringLiteral("chevron_right"),
                           theme.color(ColorRole::onSurfaceVariant));
    }

private:
    QString _icon;
    QString _subtitle;
};

QLabel *heading(const QString &text) {
    QLabel *label = plainTextLabel(text, TextStyle::titleMedium, ColorRole::primary);
    label->setContentsMargins(0, 24, 0, 4);
    return label;
}

}  // namespace

AddContactScreen::AddContactScreen(AppState &state, toolkit::Router *router, QWidget *parent)
    : QWidget(parent), _state(state), _router(router) {
    setObjectName(QStringLiteral("add-contact-screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The inner lambda copies the guarded router pointer instead of reading `_router` later. With
    // no page to pop back to, it goes to the contacts list.
    column->addWidget(chatPageBar(this, trIn(this, QStringLiteral("add_contact_title")), [this] {
        // Queued: the page goes with the navigation.
        QMetaObject::invokeMethod(this, [router = _router] {
            if (router && !router->pop())
                router->go(QStringLiteral("/contacts"));
        }, Qt::QueuedConnection);
    }, false));

    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(12);
    body->addWidget(plainTextLabel(trIn(this, QStringLiteral("add_help")), TextStyle::bodyMedium, ColorRole::onSurfaceVariant));

    // The contact QR code page belongs to the settings' pages.
    auto *qr = new ShareCardRow(QStringLiteral("qr_code_2"), trIn(this, QStringLiteral("qr_code")), trIn(this, QStringLiteral("qr_code_sub")), content);
    qr->setObjectName(QStringLiteral("add-by-qr"));
    body->addWidget(qr);

    _panel = new InvitePanelView(content);
    body->addWidget(_panel);

    QLineEdit *field = makeTextField(QStringLiteral("add-email"));
    field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    field->addAction(toolkit::icon(QStringLiteral("mail_outline"), Theme::current().color(ColorRole::onSurfaceVariant), 20),
                     QLineEdit::LeadingPosition);
    nameFieldIcons(field);
    atFieldEnd(field, new EmailTick(field, state.clock()));
    _email = new LabelledField(field, trIn(this, QStringLiteral("add_email_hint")), {}, content);
    connect(field, &QLineEdit::textChanged, this, &AddContactScreen::edited);
    // Return reaches the field even while the button is disabled, so the button's two conditions
    // are tested again here. Without the busy test a second Return would send the same address
    // twice.
    connect(field, &QLineEdit::returnPressed, this, [this] {
        if (!_busy && isValidEmail(_email->field()->text().trimmed()))
            runDetached(send(), lcState(), "add by e-mail: ");
    });
    body->addWidget(_email);

    _sendButton = new KitButton(trIn(this, QStringLiteral("add_by_email")), KitButton::Style::filled, content);
    _sendButton->setObjectName(QStringLiteral("add-by-email"));
    _sendButton->setLeadingIcon(QStringLiteral("send"), 18);
    connect(_sendButton, &QAbstractButton::clicked, this, [this] { runDetached(send(), lcState(), "add by e-mail: "); });
    body->addWidget(_sendButton, 0, Qt::AlignRight);

    _sent = new SentList(state, [this](const QString &key) { return heading(trIn(this, key)); }, content);
    body->addWidget(_sent);
    body->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new PageBody(content, 720));
    column->addWidget(scroll, 1);

    // `me()` may be empty, so it is tested before being dereferenced. Without a user the panel is
    // hidden and keeps its last content.
    const auto refresh = [this] {
        if (_state.me())
            _panel->setPanel(invitePanelOf(*_state.me()));
        _panel->setVisible(_state.me().has_value());
    };
    connect(&state, &AppState::changed, this, refresh);
    // The signal reports only later changes, so the first state is applied by hand. The button
    // likewise needs a first pass, since no text has changed yet.
    refresh();
    refreshSendButton();
}

void AddContactScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _email->field()->setFocus();
}

// Typing removes the error of the last attempt. `_errorShown` keeps the field's error from being
// reset on every keystroke.
void AddContactScreen::edited() {
    if (_errorShown) {
        _errorShown = false;
        _email->setError({});
    }
    refreshSendButton();
}

void AddContactScreen::refreshSendButton() {
    _sendButton->setEnabled(!_busy && isValidEmail(_email->field()->text().trimmed()));
}

// Runs one request from check to message. An invalid address sets the error and returns before
// `_busy` is touched, so the page stays usable.
QCoro::Task<> AddContactScreen::send() {
    const QString email = _email->field()->text().trimmed();
    if (!isValidEmail(email)) {
        _errorShown = true;
        _email->setError(trIn(this, QStringLiteral("add_email_invalid")));
        co_return;
    }
    // The page can be destroyed while the request is awaited. After that wait no member may be
    // read until `guard` has been tested.
    QPointer<AddContactScreen> guard(this);
    _busy = true;
    _errorShown = false;
    _email->setError({});
    refreshSendButton();
    AppState &state = _state;
    // The call captures the state and a copy of the address, not the page, so it doesn't depend on
    // the page still existing. Being a named local, it lives in the coroutine's frame for the
    // whole wait.
    const std::function<QCoro::Task<AppState::AddByEmailResult>()> add = [&state, email] { return state.addByEmail(email); };
    const std::optional<AppState::AddByEmailResult> answer = co_await runAction(this, add);
    if (!guard)
        co_return;
    // Busy ends before the answer is looked at, so a failed attempt also enables the button again.
    // Without an answer the typed address stays in the field for another try.
    _busy = false;
    refreshSendButton();
    if (!answer)
        co_return;
    // Clearing emits `textChanged`, which runs `edited()` and so updates the button. The message
    // below can still name the address because `email` is a copy.
    _email->field()->clear();
    // The list reloads on its own while the result is shown. An invitation answer that carries no
    // invitation falls through to the snack bar, as other results do.
    if (answer->result == QLatin1String("invitation")) {
        runDetached(_sent->reload(), lcState(), "invitations: ");
        if (answer->invitation) {
            co_await showInvitationResult(this, *answer->invitation, answer->emailSent);
            co_return;
        }
    }
    if (toolkit::SnackBarHost *host = toolkit::SnackBarHost::of(this))
        host->show({trIn(this, addResultKey(answer->result, answer->emailSent), {{QStringLiteral("email"), email}})});
}
