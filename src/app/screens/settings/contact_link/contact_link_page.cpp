/*
 * Reads a contact link and shows its owner with the step that fits: a note for the user's own
 * link, a request for a stranger, a conversation for a contact. The constructor draws the waiting
 * state and queues _read(), which leaves either `_info` or `_invalid` set. _ask() and
 * _openConversation() then act on that answer. The coroutines that change the page end in
 * refresh(), which rebuilds the content from `_info`, `_invalid`, `_asking` and `_requested`.
 */
#include "screens/settings/contact_link/contact_link_page.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/settings_card.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcContactLink, "velmora.screens.settings.contact_link")

namespace {

QLabel *linkCentredText(const QString &text, TextStyle style) {
    QLabel *label = plainTextLabel(text, style, ColorRole::onSurface);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

ContactLinkPage::ContactLinkPage(AppState &state, toolkit::Router *router, QString token, QWidget *parent)
    : SettingsPage(l10n::tr(QLocale(), QStringLiteral("add_contact_title")), {}, {}, parent), _state(state),
      _router(router), _token(std::move(token)) {
    setObjectName(QStringLiteral("contact-link-page"));
    refresh();
    // With the page as context, the queued call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { runDetached(_read(), lcContactLink(), "read: "); });
}

QCoro::Task<> ContactLinkPage::_read() {
    const QPointer<ContactLinkPage> self(this);
    std::optional<AppState::ContactLinkInfo> info;
    try {
        info = co_await _state.readContactLink(_token);
    } catch (const std::exception &error) {
        // Whatever went wrong, the link is shown as invalid.
        qCDebug(lcContactLink).noquote() << "read: " << error.what();
    }
    // The page may be closed during the wait; from here on its members can be touched only while
    // `self` is set.
    if (!self)
        co_return;
    _info = info;
    _invalid = !info;
    refresh();
}

QCoro::Task<> ContactLinkPage::_ask() {
    // Stops a second request from a click that was queued before the button was disabled.
    if (_asking)
        co_return;
    const QPointer<ContactLinkPage> self(this);
    _asking = true;
    refresh();
    // The lambda takes the state's address and a copy of the token, so the request does not read
    // the page, which may be closed meanwhile.
    AppState *state = &_state;
    const QString token = _token;
    const std::function<QCoro::Task<>()> send = [state, token]() -> QCoro::Task<> {
        co_await state->useContactLink(token);
    };
    const bool sent = co_await runAction(this, send);
    if (!self)
        co_return;
    _asking = false;
    // After a failure `_requested` stays false and the button comes back enabled for another try.
    _requested = sent;
    refresh();
}

QCoro::Task<> ContactLinkPage::_openConversation() {
    if (!_info || !_info->userId)
        co_return;
    AppState *state = &_state;
    const qint64 userId = *_info->userId;
    const std::function<QCoro::Task<qint64>()> open = [state, userId]() -> QCoro::Task<qint64> {
        co_return co_await state->openDirect(userId);
    };
    // The router is held apart from the page because nothing after the wait uses the page: the
    // conversation opens even if the page is gone, but not if the router is.
    const QPointer<toolkit::Router> router(_router);
    const std::optional<qint64> conversation = co_await runAction<qint64>(this, open);
    // Conversation 42 opens at `/c/42`.
    if (conversation && router)
        router->go(QStringLiteral("/c/") + QString::number(*conversation));
}

void ContactLinkPage::refresh() { setChildren(content()); }

QList<QWidget *> ContactLinkPage::content() {
    const QLocale language = locale();
    const Theme &theme = Theme::current();
    // Tested before `_info`, which is empty for an invalid link too; in the other order such a
    // link would show the progress bar for good.
    if (_invalid) {
        auto *header = new SettingsHeader(QStringLiteral("link_off"), theme.color(ColorRole::error),
                                          l10n::tr(language, QStringLiteral("qr_link_invalid")), {});
        header->setObjectName(QStringLiteral("qr-link-invalid"));
        return {header};
    }
    if (!_info) {
        auto *progress = new QProgressBar;
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(120, 6);
        progress->setAccessibleName(l10n::tr(language, QStringLiteral("add_contact_title")));
        auto *holder = new QWidget;
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 48, 0, 48);
        layout->addWidget(progress, 0, Qt::AlignCenter);
        return {holder};
    }

    const AppState::ContactLinkInfo &info = *_info;
    const l10n::Params named{{QStringLiteral("name"), info.name}};
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(12);
    AvatarSpec avatar;
    avatar.name = info.name;
    avatar.userId = info.userId;
    avatar.radius = 36;
    column->addWidget(new Avatar(avatar), 0, Qt::AlignHCenter);
    QLabel *name = linkCentredText(info.name, TextStyle::titleLarge);
    QFont font = name->font();
    font.setWeight(QFont::DemiBold);
    name->setFont(font);
    name->setObjectName(QStringLiteral("qr-link-name"));
    column->addWidget(name);
    const auto outcome = [&](const char *key) {
        QLabel *label = linkCentredText(l10n::tr(language, QString::fromLatin1(key), named), TextStyle::bodyMedium);
        label->setObjectName(QStringLiteral("qr-link-outcome"));
        column->addWidget(label);
    };
    // The first case that holds wins: the user's own link offers no request, nor does a contact's,
    // and a request sent from this page replaces the button.
    if (info.self) {
        outcome("qr_own_code");
    } else if (info.contact) {
        outcome("qr_already_contact");
    } else if (_requested) {
        outcome("qr_request_sent");
    } else {
        auto *ask = new KitButton(l10n::tr(language, QStringLiteral("qr_send_request")), KitButton::Style::filled);
        ask->setObjectName(QStringLiteral("qr-send-request"));
        ask->setLeadingIcon(QStringLiteral("person_add"));
        ask->setEnabled(!_asking);
        // _ask() rebuilds the page before its first wait, replacing this button; the queued
        // connection lets the button finish handling its click first.
        connect(ask, &QAbstractButton::clicked, this, [this] { runDetached(_ask(), lcContactLink(), "ask: "); },
                Qt::QueuedConnection);
        column->addWidget(ask, 0, Qt::AlignHCenter);
    }
    QList<QWidget *> children{new SettingsCard({body}, SettingsCard::Options{0, false})};
    // _openConversation() needs the user's id, so a contact without one gets no row.
    if (info.contact && info.userId) {
        SettingsRow::Options options;
        options.icon = QStringLiteral("chat_bubble_outline");
        options.title = l10n::tr(language, QStringLiteral("send_message"));
        options.chevron = true;
        options.onTap = [this] { runDetached(_openConversation(), lcContactLink(), "open: "); };
        auto *row = new SettingsRow(std::move(options));
        row->setObjectName(QStringLiteral("qr-send-message"));
        children.append(new SettingsCard({row}));
    }
    return children;
}
