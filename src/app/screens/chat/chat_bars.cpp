/*
 * Builds the notice strips of a chat: a column of banners for the message lifetime and for members
 * whose keys changed, and the bar that takes the composer's place when writing is not possible.
 * Each builder is paired with a signature function that puts the facts the strips depend on into
 * one string, so a change of content shows as a change of string. A new fact shown in a strip
 * therefore belongs in its signature too. Buttons hold AppState by reference and hand their work
 * to state.detach(), so the state must outlive the strips.
 */
#include "screens/chat/chat_bars.h"

#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/encryption/contact_verification_page.h"
#include "screens/chat/chat_look.h"
#include "screens/chat/painted/system_text.h"
#include "screens/home/chat_privacy_actions.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/restriction.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// A full-width strip with a fill colour.
class Strip : public QWidget {
public:
    Strip(const QString &key, ColorRole fill) : _fill(fill) { setObjectName(key); }

protected:
    // The fill colour is looked up at each paint and follows the theme, unlike the icons, whose
    // colour is fixed when the strip is built.
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), Theme::current().color(_fill));
    }

private:
    ColorRole _fill;
};

QLabel *iconLabel(const QString &icon, const QColor &color, int size) {
    auto *label = new QLabel;
    label->setPixmap(toolkit::icon(icon, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// A strip's row: its icon, then its text, which follows the chat text size.
QHBoxLayout *stripRow(QWidget *strip, const QString &icon, const QColor &color, int iconSize, QLabel *text,
                      int textSize = 14) {
    useChatTextSize(text, textSize);
    // Constructing the layout on the strip installs it there, so the strip owns it. The row is
    // returned so that callers can add buttons; the text takes the spare width and pushes them to
    // the far end.
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(iconLabel(icon, color, iconSize), 0, Qt::AlignVCenter);
    row->addWidget(text, 1);
    return row;
}

// Runs a state operation through the action runner from a control of a bar.
void runFrom(QWidget *context, AppState &state, std::function<QCoro::Task<>()> operation) {
    // The lambda captures nothing on purpose. It is a coroutine, and captures would vanish with
    // the temporary lambda at the end of this statement, while parameters are copied into the
    // coroutine's frame.
    state.detach(
        [](QPointer<QWidget> context, std::function<QCoro::Task<>()> operation) -> QCoro::Task<> {
            // The bar may be gone by the time this runs; the operation is then not started.
            if (context)
                co_await runAction(context.data(), operation);
        }(context, std::move(operation)),
        "chat bar: ");
}

// Lists the other active members whose keys changed, in the order of activeMembers(). The user's
// own id is left out, and a system chat gives an empty list. The banners and their signature share
// this list, so they agree on who is shown.
QList<Member> changedKeyMembers(AppState &state, const ChatFacts &chat) {
    QList<Member> members;
    if (chat.system)
        return members;
    const std::set<qint64> &changed = state.e2ee().changed();
    for (const Member &member : chat.conversation.activeMembers())
        if (member.userId != chat.myId && changed.count(member.userId))
            members.append(member);
    return members;
}

}  // namespace

QString chatBannersSignature(AppState &state, const ChatFacts &chat) {
    // A lifetime of 3600 and one changed member 7 named Ann give the parts 3600 and 7Ann. The name
    // is included because the banner shows it, so a rename changes the signature.
    QStringList parts{QString::number(chat.conversation.ephemeralSeconds)};
    for (const Member &member : changedKeyMembers(state, chat))
        parts.append(QString::number(member.userId) + member.displayName);
    // The separator keeps the parts distinct: without it, 60 and 5Ann would run together as
    // 605Ann.
    return parts.join(QChar(0x1f));
}

// Returns a column without a parent, which the caller must place or delete. With nothing to report
// it is an empty widget, not null.
QWidget *chatBanners(AppState &state, const ChatFacts &chat) {
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("chat-banners"));
    auto *lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    const Theme &theme = Theme::current();
    const QLocale here = column->locale();
    // Zero means no lifetime is set and adds no strip.
    if (chat.conversation.ephemeralSeconds > 0) {
        auto *strip = new Strip(QStringLiteral("chat-ephemeral-banner"), ColorRole::secondaryContainer);
        const QString duration = ephemeralLabel(here, chat.conversation.ephemeralSeconds);
        auto *text = plainTextLabel(l10n::tr(here, QStringLiteral("ephemeral_banner"), {{QStringLiteral("duration"), duration}}),
                                    TextStyle::bodySmall, ColorRole::onSecondaryContainer);
        stripRow(strip, QStringLiteral("timer"), theme.color(ColorRole::onSecondaryContainer), 16, text, 13);
        lines->addWidget(strip);
    }
    for (const Member &member : changedKeyMembers(state, chat)) {
        auto *strip = new Strip(QStringLiteral("chat-keys-changed-%1").arg(member.userId), ColorRole::errorContainer);
        auto *text = plainTextLabel(
            l10n::tr(here, QStringLiteral("e2ee_keys_changed"), {{QStringLiteral("name"), member.displayName}}),
            TextStyle::bodySmall, ColorRole::onErrorContainer);
        QHBoxLayout *row = stripRow(strip, QStringLiteral("warning"), theme.color(ColorRole::onErrorContainer), 18, text, 13);
        const qint64 userId = member.userId;
        auto *verify = new KitButton(l10n::tr(here, QStringLiteral("e2ee_verify_action")), KitButton::Style::text);
        verify->setObjectName(QStringLiteral("chat-keys-verify-%1").arg(member.userId));
        // The id and name are copied, since member refers to a list that ends with the loop.
        // Having the strip as context cuts the connection when the strip is deleted.
        QObject::connect(verify, &QAbstractButton::clicked, strip, [strip, &state, userId, name = member.displayName] {
            state.detach(openContactVerification(strip, state, userId, name), "keys changed: ");
        });
        row->addWidget(verify);
        auto *ok = new KitButton(l10n::tr(here, QStringLiteral("ok")), KitButton::Style::text);
        ok->setObjectName(QStringLiteral("chat-keys-ok-%1").arg(member.userId));
        QObject::connect(ok, &QAbstractButton::clicked, strip, [strip, &state, userId] {
            // The inner lambda merely makes the task; it starts when the action runner calls it.
            runFrom(strip, state, [&state, userId] { return state.e2ee().acknowledgeChange(userId); });
        });
        row->addWidget(ok);
        lines->addWidget(strip);
    }
    return column;
}

// Covers what chatBottomBar() chooses by: the kind of bar, the peer's name, and the contact
// requests between the two. Incoming requests count by id, such as in12, outgoing ones by status,
// such as outpending, because the bar tests that status.
QString chatBottomSignature(AppState &state, const ChatFacts &chat, ChatBottom bottom) {
    QStringList parts{QString::number(int(bottom))};
    if (chat.peer) {
        parts.append(chat.peer->displayName);
        for (const ContactRequest &request : state.incoming())
            if (request.from.id == chat.peer->userId)
                parts.append(QStringLiteral("in%1").arg(request.id));
        for (const ContactRequest &request : state.outgoing())
            if (request.to.id == chat.peer->userId)
                parts.append(QStringLiteral("out%1").arg(request.status));
    }
    // A restricted bar requires state.restriction() to hold a value, here and in chatBottomBar().
    // The end time is included so that an extended restriction gives a new signature.
    if (bottom == ChatBottom::restricted)
        parts.append(state.restriction()->until.toString(Qt::ISODate));
    return parts.join(QChar(0x1f));
}

QWidget *chatBottomBar(AppState &state, const ChatFacts &chat, ChatBottom bottom) {
    // Null tells the caller that the composer itself belongs here.
    if (bottom == ChatBottom::composer)
        return nullptr;
    if (bottom == ChatBottom::restricted)
        return new RestrictionBar(*state.restriction());
    const Theme &theme = Theme::current();
    auto *strip = new Strip(QStringLiteral("chat-bottom-bar"), ColorRole::surfaceContainer);
    strip->setMinimumHeight(40);
    const QLocale here = strip->locale();
    const QColor secondary = theme.color(ColorRole::onSurfaceVariant);
    // The name is empty without a peer, which suits the read-only bar, as its text has no name in
    // it.
    const QString name = chat.peer ? chat.peer->displayName : QString();
    const l10n::Params named{{QStringLiteral("name"), name}};
    switch (bottom) {
    case ChatBottom::readOnly:
        strip->setObjectName(QStringLiteral("chat-read-only-bar"));
        stripRow(strip, QStringLiteral("dns"), secondary, 20,
                 plainTextLabel(l10n::tr(here, QStringLiteral("system_chat_read_only")), TextStyle::bodyMedium,
                                ColorRole::onSurfaceVariant));
        break;
    case ChatBottom::blocked:
    case ChatBottom::blockedByThem: {
        const bool byThem = bottom == ChatBottom::blockedByThem;
        strip->setObjectName(QStringLiteral("chat-blocked-bar"));
        QHBoxLayout *row = stripRow(
            strip, QStringLiteral("block"), theme.color(ColorRole::error), 20,
            plainTextLabel(l10n::tr(here, byThem ? QStringLiteral("chat_blocked_you") : QStringLiteral("chat_blocked"), named),
                           TextStyle::bodyMedium, ColorRole::onSurface));
        // A block made by the other side cannot be lifted from here, so that bar has text alone.
        if (!byThem) {
            auto *unblock = new KitButton(l10n::tr(here, QStringLiteral("unblock")), KitButton::Style::text);
            unblock->setObjectName(QStringLiteral("chat-unblock"));
            // The two cases with user actions, blocked and notContact, need a chat with a peer;
            // this is read without a test.
            const qint64 userId = chat.peer->userId;
            QObject::connect(unblock, &QAbstractButton::clicked, strip, [strip, &state, userId, name] {
                state.detach(toggleBlock(strip, state, userId, name), "chat bar: ");
            });
            row->addWidget(unblock);
        }
        break;
    }
    case ChatBottom::notContact: {
        strip->setObjectName(QStringLiteral("chat-not-contact-bar"));
        const qint64 peerId = chat.peer->userId;
        std::optional<ContactRequest> request;
        for (const ContactRequest &incoming : state.incoming())
            if (incoming.from.id == peerId) {
                // The request is copied out of the state's list, because the accept button uses it
                // later, when the list may have changed.
                request = incoming;
                break;
            }
        // Just a pending request counts as sent. With any other status the bar offers the add
        // button again.
        const bool sent = std::any_of(state.outgoing().begin(), state.outgoing().end(), [peerId](const ContactRequest &r) {
            return r.to.id == peerId && r.status == QLatin1String("pending");
        });
        const QString key = request ? QStringLiteral("chat_not_contact_incoming") : QStringLiteral("chat_not_contact");
        QHBoxLayout *row = stripRow(strip, QStringLiteral("person_off"), secondary, 20,
                                    plainTextLabel(l10n::tr(here, key, named), TextStyle::bodyMedium, ColorRole::onSurface));
        // An incoming request wins over a sent one: if both exist, accepting is offered, not the
        // note that a request is out.
        if (request) {
            auto *accept = new KitButton(l10n::tr(here, QStringLiteral("accept")), KitButton::Style::text);
            accept->setObjectName(QStringLiteral("chat-accept"));
            const ContactRequest answered = *request;
            QObject::connect(accept, &QAbstractButton::clicked, strip, [strip, &state, answered] {
                runFrom(strip, state, [&state, answered] { return state.acceptRequest(answered); });
            });
            row->addWidget(accept);
        } else if (sent) {
            auto *label = plainTextLabel(l10n::tr(here, QStringLiteral("chat_request_sent")), TextStyle::labelLarge,
                                         ColorRole::onSurfaceVariant);
            label->setObjectName(QStringLiteral("chat-request-sent"));
            // Without wrapping the note keeps its full width, and the stretching text beside it
            // gives way instead.
            label->setWordWrap(false);
            row->addWidget(label);
        } else {
            auto *add = new KitButton(l10n::tr(here, QStringLiteral("chat_add_contact")), KitButton::Style::text);
            add->setObjectName(QStringLiteral("chat-add-contact"));
            QObject::connect(add, &QAbstractButton::clicked, strip, [strip, &state, peerId] {
                runFrom(strip, state, [&state, peerId] { return state.requestContact(peerId); });
            });
            row->addWidget(add);
        }
        break;
    }
    // Any other kind yields the bare strip, 40 high, with neither icon nor text.
    default:
        break;
    }
    return strip;
}
