/*
 * Builds the conversation's header once from a ChatFacts snapshot and the live state. The
 * constructor lays out the avatar, title, subtitle, marks and buttons and has no way to update
 * them later; instead, signature condenses what is shown into a string that changes when a new
 * header is due. The constructor and signature share the same helpers for the lock, the
 * verification mark and the call permission, so the two must be kept in step. Most taps leave as
 * signals, while calls and verification start here as detached coroutines.
 */
#include "screens/chat/chat_header.h"

#include "calls/call_service.h"
#include "calls/ui/call_button.h"
#include "calls/ui/call_journal.h"
#include "calls/ui/group_call_entry.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/encryption/user_verification_page.h"
#include "state/app_state.h"
#include "toolkit/focus_ring.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/buttons.h"
#include "widgets/chat_list_parts.h"
#include "widgets/common.h"
#include "widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Amber that reads on the theme's surface.
QColor notVerifiedAmber(const Theme &theme) { return QColor::fromRgba(theme.dark() ? 0xFFFFB74D : 0xFF8A5300); }

// The three looks of the lock: the conversation is encrypted, it is not but my keys are ready, or
// my keys are not ready either. Their numbers, 0 to 2, go into the signature.
enum class LockLook { on, available, off };

// The conversation is asked first, so an encrypted one keeps the closed lock even while my own
// keys are not ready.
LockLook lockLook(AppState &state, const ChatFacts &chat) {
    if (chat.conversation.e2ee)
        return LockLook::on;
    return state.e2ee().status() == E2EEStatus::ready ? LockLook::available : LockLook::off;
}

// The button shows only an icon, so the tooltip text also becomes its name for screen readers.
QToolButton *iconButton(QWidget *parent, const QString &key, const QString &icon, const QColor &color, int size,
                        const QString &tooltip) {
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setIcon(toolkit::icon(icon, color, size));
    button->setIconSize(QSize(size, size));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The verification mark after the subtitle: only for an encrypted direct conversation while my keys are ready.
bool showsVerification(AppState &state, const ChatFacts &chat) {
    // The mark gives way to the typing line. A true result also guarantees a peer, which is why
    // callers read chat.peer without another test.
    return !state.typingKey(chat.conversation.id) && chat.peer && chat.conversation.e2ee &&
           state.e2ee().status() == E2EEStatus::ready;
}

// Whether the header offers calls to this conversation's peer or group: never
// while the account is restricted; a peer must be a contact with no block
// either way.
bool callsAllowed(const AppState &state, const ChatFacts &chat) {
    if (state.restriction())
        return false;
    // A true result for a conversation that is not a group implies a peer; headerCallButton relies
    // on this when it reads the peer's id.
    return chat.conversation.isGroup() || (chat.peer && canCallUser(state, chat.peer->userId));
}

// The parameters are held by value in the coroutine, except the call service, which must outlive
// the call being started. The widget pointer is tested because the header may be gone by the time
// this runs.
QCoro::Task<> placeDirectCall(QPointer<QWidget> from, CallService &calls, qint64 conversationId, qint64 peerId,
                              bool video) {
    // The function is a named local so that it and its captured ids stay alive in the coroutine's
    // frame until runAction has finished.
    const std::function<QCoro::Task<>()> start = [&calls, conversationId, peerId, video] {
        return calls.startCall(conversationId, peerId, video);
    };
    if (from)
        co_await runAction(from, start);
}

// The glass call button of the header: a direct conversation calls its peer,
// a group joins or starts its group call.
QWidget *headerCallButton(QWidget *header, AppState &state, CallService &calls, const ChatFacts &chat) {
    const QLocale here = header->locale();
    const bool group = chat.conversation.isGroup();
    CallButton::Options options{
        .voiceLabel = l10n::tr(here, group ? QStringLiteral("call_start_group") : QStringLiteral("call_start")),
        .videoLabel = l10n::tr(here, group ? QStringLiteral("call_start_group_video") : QStringLiteral("call_start_video")),
        .tooltip = l10n::tr(here, QStringLiteral("calls_new")),
        .glass = true};
    // When calls are not allowed, both handlers stay empty, but the button is still built with its
    // labels and tooltip.
    if (callsAllowed(state, chat)) {
        const QPointer<QWidget> from(header);
        if (group) {
            // The conversation is copied into the handler because the chat reference is only good
            // while the header is being built, and a click comes later.
            const auto start = [from, &state, conversation = chat.conversation](bool video) {
                if (from)
                    state.detach(callGroup(from, state, conversation, video), "call: group: ");
            };
            options.voice = [start] { start(false); };
            options.video = [start] { start(true); };
        } else {
            const auto start = [from, &state, &calls, conversationId = chat.conversation.id,
                                peerId = chat.peer->userId](bool video) {
                state.detach(placeDirectCall(from, calls, conversationId, peerId, video), "call: start: ");
            };
            options.voice = [start] { start(false); };
            options.video = [start] { start(true); };
        }
    }
    // Created without a parent: adding it to the header's row layout gives it one, and with it an
    // owner.
    auto *button = new CallButton(std::move(options));
    button->control()->setObjectName(group ? QStringLiteral("chat-group-call") : QStringLiteral("chat-calls"));
    return button;
}

}  // namespace

// An area that does not react takes no keyboard focus and lets the mouse through, an attribute
// that covers its child widgets too. Its clicks are not forwarded either, so tapped is never
// emitted from a click.
TitleArea::TitleArea(bool reacts, QWidget *parent) : QAbstractButton(parent) {
    setFocusPolicy(reacts ? Qt::StrongFocus : Qt::NoFocus);
    if (!reacts)
        setAttribute(Qt::WA_TransparentForMouseEvents);
    if (reacts) {
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, &TitleArea::tapped);
    }
}

// Draws nothing but the focus ring, as the avatar and the lines are child widgets that paint
// themselves. The outline is inset by one pixel on each side, so a 200 by 40 area gets a 198 by 38
// ring that is not cut at the edge.
void TitleArea::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    toolkit::paintFocusRing(painter, *this, outline);
}

bool chatHasMenu(const ChatFacts &chat) { return chat.conversation.isGroup() || !chat.peer || chat.system; }

// Anything the constructor shows that can change while the chat is open needs a field here, or the
// header would go stale. The last-seen text is relative to the clock, so the passing of time alone
// can change the result.
QString ChatHeader::signature(AppState &state, const ChatFacts &chat, const QLocale &locale) {
    const qint64 id = chat.conversation.id;
    // Guards the isVerified lookup below: without the mark there may be no peer to read. The
    // mark's presence is a field of its own, since hidden and shown but unverified both give 0 for
    // the verified field. The timer field only records whether it is above zero, so going from
    // 3600 to 86400 seconds changes nothing here.
    const bool verification = showsVerification(state, chat);
    return QStringList{chat.conversation.displayTitle(chat.myId),
                       chatSubtitle(locale, chatSubtitleFacts(state, chat), state.clock().now()),
                       QString::number(int(lockLook(state, chat))),
                       QString::number(state.isMuted(id)),
                       QString::number(chat.conversation.ephemeralSeconds > 0),
                       QString::number(chat.contact && chat.contact->online.value_or(false)),
                       QString::number(verification && state.e2ee().isVerified(chat.peer->userId)),
                       QString::number(verification), QString::number(callsAllowed(state, chat)),
                       Theme::current().dark() ? "d" : "l"}
        .join(QChar(0x1f));
}

// The chat reference is used only during construction; handlers that outlive it copy the ids and
// names they need.
ChatHeader::ChatHeader(AppState &state, const ChatFacts &chat, bool standalone, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chat-header"));
    const Theme &theme = Theme::current();
    const QLocale here = locale();
    const qint64 id = chat.conversation.id;
    const QString title = chat.conversation.displayTitle(chat.myId);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(standalone ? 8 : 16, 8, 8, 8);
    row->setSpacing(0);
    if (standalone) {
        auto *back = new RoundButton(QStringLiteral("arrow_back"), l10n::tr(here, QStringLiteral("close")), false);
        back->setObjectName(QStringLiteral("chat-back"));
        connect(back, &QAbstractButton::clicked, this, &ChatHeader::backRequested);
        row->addWidget(back);
        row->addSpacing(8);
    }

    AvatarSpec spec;
    spec.name = title;
    spec.radius = 18;
    spec.group = chat.conversation.isGroup();
    if (chat.peer)
        spec.userId = chat.peer->userId;
    spec.conversationId = id;
    // Set only for a contact known to be online; otherwise the avatar's own default for presence
    // stands.
    if (chat.contact && chat.contact->online.value_or(false))
        spec.online = true;
    spec.ephemeral = chat.conversation.ephemeralSeconds > 0;
    spec.system = chat.system;
    // The avatar and the two lines form one area: a group's opens its
    // information page, a direct chat's the other member's profile.
    const std::optional<qint64> peerId =
        chat.peer && !chat.system && !chat.conversation.isGroup() ? std::optional<qint64>(chat.peer->userId) : std::nullopt;
    // Reacts for a group or when there is a profile to open. The system conversation and one
    // without a peer get an inert area.
    auto *area = new TitleArea(chat.conversation.isGroup() || peerId);
    area->setObjectName(QStringLiteral("chat-title-area"));
    area->setAccessibleName(title);
    // The second connection also covers the inert area, where it stays silent because tapped is
    // not emitted there.
    if (peerId)
        connect(area, &TitleArea::tapped, this, [this, id = *peerId] { Q_EMIT profileRequested(id); });
    else
        connect(area, &TitleArea::tapped, this, &ChatHeader::groupInfoRequested);
    auto *areaRow = new QHBoxLayout(area);
    areaRow->setContentsMargins(4, 2, 4, 2);
    areaRow->setSpacing(0);
    areaRow->addWidget(new Avatar(spec));
    areaRow->addSpacing(10);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    auto *first = new QHBoxLayout;
    first->setSpacing(4);
    if (!chat.system) {
        // Each of the three looks assigns the button, so the connect below has a real object. A
        // new look needs its own case here.
        QToolButton *lock = nullptr;
        switch (lockLook(state, chat)) {
        case LockLook::on:
            lock = iconButton(this, QStringLiteral("chat-encryption"), QStringLiteral("lock"), e2eeGreen(theme), 16,
                              l10n::tr(here, QStringLiteral("e2ee_conv_on")));
            break;
        case LockLook::available:
            lock = iconButton(this, QStringLiteral("chat-encryption"), QStringLiteral("lock_outline"),
                              theme.color(ColorRole::onSurfaceVariant), 16, l10n::tr(here, QStringLiteral("e2ee_conv_new")));
            break;
        case LockLook::off:
            lock = iconButton(this, QStringLiteral("chat-encryption"), QStringLiteral("lock_open"),
                              theme.color(ColorRole::error), 16, l10n::tr(here, QStringLiteral("err_device_not_approved")));
            break;
        }
        // The lock ends up as a child widget inside the title area and handles its own clicks, so
        // pressing it does not also open the profile or group page.
        connect(lock, &QToolButton::clicked, this, &ChatHeader::encryptionRequested);
        first->addWidget(lock);
    }
    auto *name = new ElidedLabel(title);
    name->setObjectName(QStringLiteral("chat-title"));
    name->setFont(theme.font(TextStyle::titleMedium));
    name->setColor(theme.color(ColorRole::onSurface));
    // The title takes the width left over in its line and is elided when that is too little, so
    // the marks beside it keep their room.
    first->addWidget(name, 1);
    if (state.isMuted(id)) {
        auto *muted = new QLabel(this);
        muted->setObjectName(QStringLiteral("chat-muted"));
        muted->setPixmap(toolkit::icon(QStringLiteral("notifications_off"), theme.color(ColorRole::onSurfaceVariant), 16)
                             .pixmap(16, 16));
        muted->setToolTip(l10n::tr(here, QStringLiteral("muted")));
        muted->setAccessibleName(muted->toolTip());
        first->addWidget(muted);
    }
    lines->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(0);
    auto *subtitle = new ElidedLabel(chatSubtitle(here, chatSubtitleFacts(state, chat), state.clock().now()));
    subtitle->setObjectName(QStringLiteral("chat-subtitle"));
    subtitle->setFont(theme.font(TextStyle::bodySmall));
    subtitle->setColor(theme.color(ColorRole::onSurfaceVariant));
    // No stretch here: the spare width goes to the end of the line, which keeps the verification
    // mark right after the subtitle and not at the far edge.
    second->addWidget(subtitle, 0);
    if (showsVerification(state, chat)) {
        const bool verified = state.e2ee().isVerified(chat.peer->userId);
        const QColor color = verified ? e2eeGreen(theme) : notVerifiedAmber(theme);
        auto *dot = new QLabel(QStringLiteral(" · "), this);
        dot->setFont(theme.font(TextStyle::bodySmall));
        second->addWidget(dot);
        // The mark opens the comparison of the contact's safety number.
        auto *mark = new TapArea(this);
        mark->setObjectName(QStringLiteral("chat-verification"));
        const qint64 peerId = chat.peer->userId;
        const QString peerName = chat.peer->displayName;
        // The header is the connection's context, so the handler goes away with it. The peer's id
        // and name are copies, as the facts do not live until the click.
        connect(mark, &QAbstractButton::clicked, this, [this, &state, peerId, peerName] {
            state.detach(openUserVerification(this, state, peerId, peerName), "verification: ");
        });
        auto *markRow = new QHBoxLayout(mark);
        markRow->setContentsMargins(0, 0, 0, 0);
        markRow->setSpacing(2);
        auto *markIcon = new QLabel(mark);
        markIcon->setPixmap(toolkit::icon(verified ? QStringLiteral("verified_user") : QStringLiteral("warning"), color, 13)
                                .pixmap(13, 13));
        markRow->addWidget(markIcon);
        auto *markText = new QLabel(
            l10n::tr(here, verified ? QStringLiteral("e2ee_verified") : QStringLiteral("header_not_verified")), mark);
        QFont font = theme.font(TextStyle::bodySmall);
        font.setWeight(QFont::DemiBold);
        markText->setFont(font);
        // The label's own palette is copied and only its text colour replaced, so its other
        // colours stay as they were.
        QPalette palette = markText->palette();
        palette.setColor(QPalette::WindowText, color);
        markText->setPalette(palette);
        markRow->addWidget(markText);
        // The visible text belongs to a child label, so the tappable mark itself needs the same
        // words as its accessible name.
        mark->setAccessibleName(markText->text());
        second->addWidget(mark);
    }
    second->addStretch(1);
    lines->addLayout(second);
    areaRow->addLayout(lines, 1);
    row->addWidget(area, 1);

    // Calls: in every group, and in a direct conversation with a peer.
    if (CallService *calls = state.calls();
        calls && !chat.system && (chat.conversation.isGroup() || chat.peer)) {
        // Reached only when a call service exists. A restricted account or a blocked peer does not
        // remove the button; it only leaves it without handlers.
        row->addWidget(headerCallButton(this, state, *calls, chat));
        row->addSpacing(4);
    }
    if (chatHasMenu(chat)) {
        auto *menu = iconButton(this, QStringLiteral("chat-menu"), QStringLiteral("more_vert"),
                                theme.color(ColorRole::onSurface), 24, l10n::tr(here, QStringLiteral("more_actions")));
        // The button passes itself along so that the receiver has a widget to place the menu
        // against.
        connect(menu, &QToolButton::clicked, this, [this, menu] { Q_EMIT menuRequested(menu); });
        row->addWidget(menu);
    }
}

// The line goes on after the background, which would otherwise cover it. It takes the bottom pixel
// row: in a header 56 pixels high, that is row 55.
void ChatHeader::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.fillRect(rect(), theme.color(ColorRole::surface));
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme.color(ColorRole::outlineVariant));
}
