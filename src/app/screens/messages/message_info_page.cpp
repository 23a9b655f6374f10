/*
 * Shows one message with its receipts and details, rebuilding the whole column from the app state
 * whenever that state changes. Two sources are joined: the conversation tells which members have
 * read, received or still lack the message, and a separate fetch brings the times, kept by user id
 * in `_receipts`. For an own message the constructor starts that fetch, and `rebuild` asks for
 * another when the grouping's key changes. Each fetch ends in a rebuild, so the page reads its
 * message and conversation afresh rather than keeping copies of them.
 */
#include "screens/messages/message_info_page.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/home/chat_page_bar.h"
#include "screens/home/chat_text.h"
#include "screens/messages/message_receipts.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "state/device_settings.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/common.h"
#include "widgets/formatters.h"
#include "widgets/level_tag.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Tells `addSection` which of a receipt's two times to print; with `noTime` the rows have no
// second line at all.
enum TimeKind { readTime, deliveredTime, noTime };

// The message as the conversation draws it, on a tinted band; it does not react to the pointer.
class BubblePreview : public QWidget {
public:
    BubblePreview(const BubbleSetting &setting, const Message &message, QWidget *parent = nullptr)
        : QWidget(parent), _bubble(setting, message, true) {
        setObjectName(QStringLiteral("message-info-preview"));
        // Lets clicks and hovering pass through to whatever lies behind, so the drawn bubble can't
        // be operated.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(_bubble.accessibleText());
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    bool hasHeightForWidth() const override { return true; }
    // The extra 16 px are the band's margins, 8 above the bubble and 8 below. A bubble 100 px high
    // gives a widget of 116 px, with the bubble painted from y = 8.
    int heightForWidth(int width) const override { return _bubble.heightForWidth(width) + 16; }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    // Ties the height to the current width. Fixing the height can cause another resize, but the
    // width is then unchanged and gives the same height, so this settles.
    void resizeEvent(QResizeEvent *) override { setFixedHeight(heightForWidth(width())); }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QColor band = Theme::current().color(ColorRole::surfaceContainerLowest);
        band.setAlphaF(0.4);
        painter.fillRect(rect(), band);
        const int height = _bubble.heightForWidth(width());
        _bubble.paint(painter, QRect(0, 8, width(), height));
    }

private:
    // Mutable so that the const size functions can have the bubble measure itself.
    mutable MessageBubble _bubble;
};

QLabel *iconLabel(const QString &name, const QColor &color, int size = 22) {
    auto *label = new QLabel;
    label->setPixmap(toolkit::icon(name, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// Joins day and time into one line; `now` is passed so that the day can be worded relative to the
// present.
QString at(const QLocale &locale, const QDateTime &time, const QDateTime &now) {
    return formatDay(locale, time, now) + QStringLiteral(" · ") + formatTime(locale, time);
}

// A dense row of the details: the icon, the title and, under it, the subtitle.
QWidget *detailRow(const QString &key, const QString &icon, const QColor &color, const QString &title,
                   const QString &subtitle = {}) {
    // The key becomes part of the object name: attachment 7 gives "info-file-7". The row has no
    // parent until the caller adds it to the column.
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("info-") + key);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 6, 16, 6);
    line->setSpacing(16);
    line->addWidget(iconLabel(icon, color), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(plainTextLabel(title, TextStyle::bodyLarge, ColorRole::onSurface));
    if (!subtitle.isEmpty())
        texts->addWidget(plainTextLabel(subtitle, TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    line->addLayout(texts, 1);
    return row;
}

} // namespace

MessageInfoPage::MessageInfoPage(AppState &state, qint64 conversationId, qint64 messageId, QWidget *parent)
    : QWidget(parent), _state(state), _conversationId(conversationId), _messageId(messageId) {
    setObjectName(QStringLiteral("message-info"));
    // The body must exist before the code below runs, as both `fetch` and `rebuild` end up filling
    // its layout.
    _body = chatScrolledPage(this, trIn(this, QStringLiteral("message_info")),
                             [this] { toolkit::OverlayHost::finish(this, {}); });

    const std::optional<Message> message = state.findMessage(conversationId, messageId);
    // False also when the message isn't found or nobody is signed in, so in those cases no
    // receipts are requested.
    const bool mine = message && state.me() && message->senderId == state.me()->id;
    if (mine)
        runDetached(fetch(), lcState(), "message info: ");
    else
        _loading = false;
    // Connected before the first rebuild. Any change of the state, not just one to this message,
    // builds the page anew.
    connect(&state, &AppState::changed, this, &MessageInfoPage::rebuild);
    rebuild();
}

QCoro::Task<> MessageInfoPage::fetch() {
    ++_fetches;
    // The page can be closed while the receipts are on their way, so no member may be touched
    // after the wait until this pointer has been tested.
    QPointer<MessageInfoPage> self(this);
    std::exception_ptr failure;
    QList<MessageReceipt> receipts;
    try {
        receipts = co_await _state.messageReceipts(_messageId);
    } catch (...) {
        // Kept instead of thrown on, so that the page can show the failure as text among its other
        // content.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared on failure too, otherwise the rows would show "…" for good. A later fetch doesn't
    // set it again, so the times already known stay visible during a refresh.
    _loading = false;
    _error = failure;
    // The map is replaced as a whole on success, which drops members no longer reported. After a
    // failure the earlier receipts remain, and the next success clears the error, since `failure`
    // is then null.
    if (!failure) {
        _receipts.clear();
        for (const MessageReceipt &receipt : receipts)
            _receipts.insert(receipt.userId, receipt);
    }
    rebuild();
}

// Puts the fetch off to the next turn of the event loop. `rebuild` calls this halfway through
// filling the column, and a fetch that finished without waiting would start a second rebuild
// inside the first. Several requests before the timer fires become one fetch.
void MessageInfoPage::fetchLater() {
    if (_fetchDue)
        return;
    _fetchDue = true;
    // With the page as the timer's context, the call is dropped if the page is destroyed first.
    // The flag is reset before fetching, so a change arriving during the fetch can schedule
    // another.
    QTimer::singleShot(0, this, [this] {
        _fetchDue = false;
        runDetached(fetch(), lcState(), "message info: ");
    });
}

void MessageInfoPage::rebuild() {
    auto *column = static_cast<QVBoxLayout *>(_body->layout());
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // here. The stretch at the end has no widget, and deleting null does nothing.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);
    const auto found = _state.conversations().find(_conversationId);
    const std::optional<Message> message = _state.findMessage(_conversationId, _messageId);
    // When the message or its conversation has left the state, the column stays empty; a later
    // change can fill it again.
    if (found == _state.conversations().end() || !message)
        return;
    const Conversation &conversation = found->second;
    // Zero stands for no account, and the next line tests for it so that such a page never counts
    // as the user's own.
    const qint64 myId = _state.me() ? _state.me()->id : 0;
    const bool mine = myId != 0 && message->senderId == myId;
    // For another's message the groups stay empty, and `addSection` then adds nothing, so the
    // calls below need no test of their own.
    const ReceiptGroups groups = mine ? ReceiptGroups::of(conversation, _messageId, myId) : ReceiptGroups{};
    if (mine) {
        const QString key = groups.countsKey();
        // While the first fetch runs, a new key is merely noted. Afterwards a key that differs
        // from the noted one means the receipts have moved on, so the times are fetched again. The
        // new key is stored before `fetchLater`, so the rebuild that ends the fetch finds it equal
        // and doesn't ask once more.
        if (_loading) {
            _countsKey = key;
        } else if (key != _countsKey) {
            _countsKey = key;
            fetchLater();
        }
    }

    // The bubble, as the conversation draws it.
    _bubbleSetting.state = &_state;
    _bubbleSetting.conversation = conversation;
    _bubbleSetting.context.locale = locale();
    _bubbleSetting.context.theme = Theme::current();
    _bubbleSetting.context.textScale = _state.device().textScale();
    _bubbleSetting.context.people.myId = myId;
    // Captures the state's address and the conversation id instead of the page, so the function
    // doesn't depend on the page's lifetime.
    _bubbleSetting.context.people.memberName = [state = &_state, id = _conversationId](std::optional<qint64> userId) {
        return state->memberName(id, userId);
    };
    _bubbleSetting.windowWidth = window() ? window()->width() : 1200;
    column->addWidget(new BubblePreview(_bubbleSetting, *message));

    // An error doesn't replace the sections below: who has read the message comes from the
    // conversation, and just the times depend on the fetch.
    if (_error) {
        QString text;
        // An exception pointer can't be read directly, so it is rethrown to reach the exception
        // that `trError` words in the page's language.
        try {
            std::rethrow_exception(_error);
        } catch (const std::exception &error) {
            text = l10n::trError(locale(), error);
        }
        QLabel *failure = plainTextLabel(text, TextStyle::bodyMedium, ColorRole::error);
        failure->setObjectName(QStringLiteral("info-error"));
        failure->setContentsMargins(16, 12, 16, 0);
        column->addWidget(failure);
    }
    const Theme &theme = Theme::current();
    const QColor muted = theme.color(ColorRole::onSurfaceVariant);
    addSection(column, QStringLiteral("receipts_read"), QStringLiteral("done_all"), QColor(0xFF4FC3F7), groups.read, readTime);
    addSection(column, QStringLiteral("receipts_delivered"), QStringLiteral("done_all"), muted, groups.delivered,
               deliveredTime);
    addSection(column, QStringLiteral("receipts_pending"), QStringLiteral("done"), muted, groups.pending, noTime);
    if (conversation.isGroup() && mine) {
        QLabel *hint = plainTextLabel(trIn(this, QStringLiteral("receipts_group_hint")), TextStyle::bodySmall,
                                      ColorRole::onSurfaceVariant);
        hint->setObjectName(QStringLiteral("info-group-hint"));
        hint->setContentsMargins(16, 12, 16, 0);
        column->addWidget(hint);
    }
    addDetails(column, conversation, *message, mine);
    column->addStretch();
}

void MessageInfoPage::addSection(QVBoxLayout *column, const QString &key, const QString &icon, const QColor &tick,
                                 const QList<Member> &members, int timeKind) {
    // An empty group gets no heading either, so a message that everyone has read shows the read
    // section alone.
    if (members.isEmpty())
        return;
    auto *title = new QWidget;
    title->setObjectName(QStringLiteral("info-") + key);
    auto *titleLine = new QHBoxLayout(title);
    titleLine->setContentsMargins(16, 16, 16, 4);
    titleLine->setSpacing(8);
    titleLine->addWidget(iconLabel(icon, tick, 18));
    titleLine->addWidget(plainTextLabel(trIn(this, key, {{QStringLiteral("n"), QString::number(members.size())}}),
                                        TextStyle::labelLarge, ColorRole::onSurface),
                         1);
    column->addWidget(title);
    const QDateTime now = _state.clock().now();
    const QFont nameFont = Theme::current().font(TextStyle::bodyLarge);
    for (const Member &member : members) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("info-member-%1").arg(member.userId));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 6, 16, 6);
        line->setSpacing(16);
        AvatarSpec spec;
        spec.name = member.displayName;
        spec.userId = member.userId;
        spec.avatarVersion = member.avatarVersion;
        line->addWidget(new Avatar(spec));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(new NameWithTag(member.displayName, nameFont, member.userId));
        if (timeKind != noTime) {
            QString when;
            // Three cases: "…" until the first fetch ends, then the time, or a fixed text when
            // there is none. That text appears both for a member without a receipt and for a
            // receipt lacking the time in question. In the read section, a receipt with just
            // `deliveredAt` set therefore shows no time.
            if (_loading) {
                when = QStringLiteral("…");
            } else {
                const auto receipt = _receipts.constFind(member.userId);
                std::optional<QDateTime> time;
                if (receipt != _receipts.constEnd())
                    time = timeKind == readTime ? receipt->readAt : receipt->deliveredAt;
                when = time ? receiptTime(locale(), *time, now) : trIn(this, QStringLiteral("receipt_no_time"));
            }
            texts->addWidget(plainTextLabel(when, TextStyle::bodySmall, ColorRole::onSurfaceVariant));
        }
        line->addLayout(texts, 1);
        column->addWidget(row);
    }
}

void MessageInfoPage::addDetails(QVBoxLayout *column, const Conversation &conversation, const Message &message,
                                 bool mine) {
    const Theme &theme = Theme::current();
    const QColor muted = theme.color(ColorRole::onSurfaceVariant);
    const QLocale here = locale();
    const QDateTime now = _state.clock().now();
    QLabel *title = plainTextLabel(trIn(this, QStringLiteral("msg_info_details")), TextStyle::labelLarge, ColorRole::primary);
    title->setContentsMargins(16, 24, 16, 4);
    column->addWidget(title);
    // The question mark remains when the message has no sender, when the sender isn't among the
    // conversation's members, or when the member's name is empty.
    QString sender = QStringLiteral("?");
    if (mine) {
        sender = trIn(this, QStringLiteral("you"));
    } else if (message.senderId) {
        if (const std::optional<Member> member = conversation.member(*message.senderId);
            member && !member->displayName.isEmpty())
            sender = member->displayName;
    }
    column->addWidget(detailRow(QStringLiteral("sent-by"), QStringLiteral("person"), muted,
                                trIn(this, QStringLiteral("msg_info_sent_by")), sender));
    column->addWidget(detailRow(QStringLiteral("sent-at"), QStringLiteral("schedule"), muted,
                                trIn(this, QStringLiteral("msg_info_sent_at")), at(here, message.createdAt, now)));
    // The edited, forwarded and expiry rows appear just when they apply. The optional times are
    // tested before they are dereferenced, and the forwarded row has a title without a subtitle.
    if (message.editedAt())
        column->addWidget(detailRow(QStringLiteral("edited-at"), QStringLiteral("edit"), muted,
                                    trIn(this, QStringLiteral("msg_info_edited_at")), at(here, *message.editedAt(), now)));
    if (message.forwarded)
        column->addWidget(detailRow(QStringLiteral("forwarded"), QStringLiteral("forward"), muted,
                                    trIn(this, QStringLiteral("forwarded"))));
    if (message.expiresAt())
        column->addWidget(detailRow(QStringLiteral("expires-at"), QStringLiteral("timer"), muted,
                                    trIn(this, QStringLiteral("msg_info_expires_at")), at(here, *message.expiresAt(), now)));
    // The row's icon and title come ready from `protectionRow`; here its abstract tint is mapped
    // to a theme colour, with the muted one for whatever is neither error nor green.
    const ProtectionRow protection = protectionRow(message);
    const QColor tint = protection.tint == ProtectionRow::Tint::error ? theme.color(ColorRole::error)
                        : protection.tint == ProtectionRow::Tint::green ? e2eeGreen(theme)
                                                                         : muted;
    column->addWidget(detailRow(QStringLiteral("protection"), protection.icon, tint, trIn(this, protection.title)));
    // One row per attachment, in message order; the id in the key keeps the object names apart
    // when two files share a name.
    for (const AttachmentRef &attachment : message.attachments)
        column->addWidget(detailRow(QStringLiteral("file-%1").arg(attachment.id), QStringLiteral("attach_file"), muted,
                                    attachment.name, attachmentFileLine(here, attachment)));
}

QCoro::Task<> showMessageInfo(QWidget *context, AppState &state, Message message) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    if (!host)
        co_return;
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::page, {}, nullptr};
    // Passes the ids alone, since the page looks the message up in the state itself. The coroutine
    // ends when the page is closed, and its answer is ignored.
    co_await host->show(new MessageInfoPage(state, message.conversationId, message.id), options);
}
