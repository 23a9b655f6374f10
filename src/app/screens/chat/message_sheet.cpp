/*
 * Decides which actions a message offers and shows them in a sheet. The plan is worked out first
 * from the message, the user and the app state, without touching a widget. Showing it builds one
 * row per planned entry, with a reaction bar on top if wanted, and waits for the overlay to close.
 * Rows and reactions answer through the same kind of string key, which is the result the caller
 * gets; no action is carried out here.
 */
#include "screens/chat/message_sheet.h"

#include "l10n/l10n.h"
#include "l10n/languages.h"
#include "state/app_state.h"
#include "toolkit/overlay_host.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/overlay_choice_row.h"
#include "widgets/reaction_bar.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;

namespace {

// A row of the sheet: the icon, then the label beside it; both in the error colour for a dangerous one.
class SheetRow : public OverlayChoiceRow {
public:
    explicit SheetRow(const MessageSheetRow &row) : OverlayChoiceRow(row.key) {
        // A key such as "dl:17" gives the object name "msg-dl-17".
        setObjectName(QStringLiteral("msg-") + QString(row.key).replace(QLatin1Char(':'), QLatin1Char('-')));
        setAccessibleName(row.label);
        const ColorRole role = row.danger ? ColorRole::error : ColorRole::onSurface;
        const toolkit::Theme &theme = toolkit::Theme::current();
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(24, 10, 24, 10);
        line->setSpacing(20);
        auto *icon = new QLabel;
        const ColorRole iconRole = row.danger ? ColorRole::error : ColorRole::onSurfaceVariant;
        icon->setPixmap(toolkit::icon(row.icon, theme.color(iconRole), 24).pixmap(24, 24));
        icon->setFixedSize(24, 24);
        line->addWidget(icon);
        line->addWidget(plainTextLabel(row.label, TextStyle::bodyLarge, role), 1);
    }
};

} // namespace

MessageSheetPlan MessageSheetPlan::of(const AppState &state, const Message &message, const QLocale &locale) {
    const qint64 myId = state.me() ? state.me()->id : 0;
    // Without a signed-in user the id is 0, and the first test keeps a message with sender 0 from
    // counting as one's own.
    const bool mine = myId != 0 && message.senderId == myId;
    const bool sent = message.sendState == SendState::sent;
    const bool living = !message.isDeleted();
    const bool stored = message.id > 0;
    // Content that could not be opened is neither passed on nor rewritten.
    const bool readable = !message.e2eeUnreadable();
    const auto tr = [&locale](const char *key) { return l10n::tr(locale, QString::fromLatin1(key)); };

    MessageSheetPlan plan;
    plan.reactions = sent;
    for (const Reaction &reaction : message.reactions)
        if (reaction.userIds.contains(myId))
            plan.myEmojis.insert(reaction.emoji);
    QList<MessageSheetRow> &rows = plan.rows;
    if (sent)
        rows.append({QStringLiteral("reply"), QStringLiteral("reply"), tr("reply")});
    // Needs just the text, whatever the send state of the message.
    if (!message.text.isEmpty())
        rows.append({QStringLiteral("copy"), QStringLiteral("content_copy"), tr("copy")});
    if (mine && message.kind == QLatin1String("text") && sent && message.e2ee && readable)
        rows.append({QStringLiteral("edit"), QStringLiteral("edit"), tr("edit")});
    if (sent && readable)
        rows.append({QStringLiteral("forward"), QStringLiteral("forward"), tr("forward")});
    if (stored && sent && living) {
        // The same key serves both ways; the icon and label tell whether a tap adds or removes the
        // star.
        const bool starred = state.isStarred(message.id);
        rows.append({QStringLiteral("star"), starred ? QStringLiteral("star") : QStringLiteral("star_border"),
                     tr(starred ? "star_remove" : "star_add")});
    }
    if (sent && living)
        rows.append({QStringLiteral("info"), QStringLiteral("info_outline"), tr("message_info")});
    // One row per file; the id in the key tells two attachments of the same name apart.
    for (const AttachmentRef &attachment : message.attachments)
        rows.append({QStringLiteral("dl:%1").arg(attachment.id), QStringLiteral("download"),
                     tr("download") + QStringLiteral(" — ") + attachment.name});
    // Sender 0 is ruled out here by itself, because it also passes the test for not being one's
    // own.
    if (!mine && message.senderId && stored && !message.isSystem() && living && sent)
        rows.append({QStringLiteral("report"), QStringLiteral("flag"), tr("report")});
    // Stays on offer for a message already marked deleted, as living is not asked for.
    if (stored && sent)
        rows.append({QStringLiteral("delete"), QStringLiteral("delete_outline"), tr("delete"), true});
    return plan;
}

QList<MessageSheetRow> alertSheetRows(const Message &message, const QLocale &locale) {
    QList<MessageSheetRow> rows;
    // An alert that gives no value for this language has nothing to copy; delete is added
    // regardless, so the sheet is never empty.
    if (message.alert(l10n::languageOf(locale)))
        rows.append({QStringLiteral("copy"), QStringLiteral("content_copy"), l10n::tr(locale, QStringLiteral("copy"))});
    rows.append({QStringLiteral("delete"), QStringLiteral("delete_outline"), l10n::tr(locale, QStringLiteral("delete")), true});
    return rows;
}

// The plan and the reactions come by value, since a coroutine may outlive the arguments of its
// caller.
QCoro::Task<std::optional<QString>> showMessageSheet(QWidget *context, MessageSheetPlan plan, QStringList reactions) {
    OverlayHost *host = OverlayHost::of(context);
    // A context without a host ends like a dismissed sheet, so the caller cannot tell the two
    // apart.
    if (!host)
        co_return std::nullopt;
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("message-sheet"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    if (plan.reactions) {
        ReactionBar::Handlers handlers;
        // The prefix keeps an emoji apart from the row keys in the shared result.
        handlers.onReact = [sheet](const QString &emoji) { OverlayHost::finish(sheet, QStringLiteral("react:") + emoji); };
        handlers.onMore = [sheet] { OverlayHost::finish(sheet, QStringLiteral("more_reactions")); };
        auto *bar = new ReactionBar(reactions, plan.myEmojis, handlers);
        bar->setObjectName(QStringLiteral("msg-reactions"));
        auto *line = new QHBoxLayout;
        line->setContentsMargins(12, 4, 12, 8);
        line->addWidget(bar, 0, Qt::AlignHCenter);
        column->addLayout(line);
    }
    for (const MessageSheetRow &row : plan.rows)
        column->addWidget(new SheetRow(row));
    OverlayHost::Options options{OverlayHost::Kind::sheet, {}, context};
    options.sheetMaxPercent = 85;
    const std::optional<QVariant> chosen = co_await host->show(sheet, options);
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->toString();
}
