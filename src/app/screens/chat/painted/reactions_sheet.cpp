/*
 * Builds a bottom sheet with one row per emoji and user and waits for the reader to pick or
 * dismiss. reactionEntries flattens the reactions and puts the reader's own first;
 * showReactionsSheet makes a row of each, which fillRow fills with avatar, name and emoji. The
 * reader's own rows are choice rows that carry their emoji, and this value comes back through the
 * overlay host as the result.
 */
#include "screens/chat/painted/reactions_sheet.h"

#include "l10n/l10n.h"
#include "screens/chat/painted/paint_context.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/level_tag.h"
#include "widgets/overlay_choice_row.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using toolkit::ColorRole;
using toolkit::TextStyle;

// The avatar, the name (or "you" with how to take it back) and the emoji of one entry.
void fillRow(QWidget *row, const ReactionEntry &entry, const ChatPeople &people, const QLocale &locale) {
    const bool mine = entry.userId == people.myId;
    const QString name = people.name(entry.userId);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    layout->addWidget(new Avatar(AvatarSpec{.name = name, .radius = 20, .userId = entry.userId}));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    if (mine) {
        titles->addWidget(plainTextLabel(l10n::tr(locale, QStringLiteral("you")), TextStyle::bodyLarge, ColorRole::onSurface));
        titles->addWidget(plainTextLabel(l10n::tr(locale, QStringLiteral("tap_to_remove")), TextStyle::bodySmall,
                                         ColorRole::onSurfaceVariant));
    } else {
        titles->addWidget(new NameWithTag(name, toolkit::Theme::current().font(TextStyle::bodyLarge), entry.userId));
    }
    // The stretch gives the titles all spare width and so pushes the emoji to the row's end.
    layout->addLayout(titles, 1);
    QFont emojiFont;
    emojiFont.setPixelSize(24);
    emojiFont.setFamilies({QStringLiteral("Noto Color Emoji")});
    auto *emoji = new QLabel(entry.emoji);
    // Plain text keeps the label from reading the reaction's string as rich text.
    emoji->setTextFormat(Qt::PlainText);
    emoji->setFont(emojiFont);
    layout->addWidget(emoji);
    // Both values go in with one arg call, so a "%2" inside a member's name is not taken for a
    // placeholder.
    row->setAccessibleName(QStringLiteral("%1 %2").arg(mine ? l10n::tr(locale, QStringLiteral("you")) : name, entry.emoji));
}

}  // namespace

// With 👍 from 5 and 7, ❤️ from 7 and myId 7, the result is 👍 7, ❤️ 7, 👍 5.
QList<ReactionEntry> reactionEntries(const QList<Reaction> &reactions, qint64 myId) {
    QList<ReactionEntry> entries;
    for (const Reaction &reaction : reactions)
        for (const qint64 userId : reaction.userIds)
            entries.append({reaction.emoji, userId});
    // The stable form keeps the message's order within my entries and within the others.
    std::ranges::stable_partition(entries, [myId](const ReactionEntry &entry) { return entry.userId == myId; });
    return entries;
}

// The message and the people come by reference, and both are read only before the co_await. Keep
// it so: after the suspension the caller's objects may be gone.
QCoro::Task<std::optional<QString>> showReactionsSheet(QWidget *context, const Message &message,
                                                       const ChatPeople &people) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    // Without an overlay host nothing can be shown; the caller gets the same answer as for a
    // dismissed sheet.
    if (!host)
        co_return std::nullopt;
    const QLocale locale = context->locale();
    const QList<ReactionEntry> entries = reactionEntries(message.reactions, people.myId);

    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("reactions-sheet"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    // Counts entries, not distinct users, which matches the pill's total for the same message.
    QLabel *title = plainTextLabel(
        l10n::tr(locale, QStringLiteral("reactions_count"), {{QStringLiteral("n"), QString::number(entries.size())}}),
        TextStyle::titleMedium, ColorRole::onSurface);
    title->setContentsMargins(16, 4, 16, 8);
    column->addWidget(title);
    for (const ReactionEntry &entry : entries) {
        const bool mine = entry.userId == people.myId;
        // Only the choice row is given a value to return; a plain widget leaves other members'
        // rows without an action.
        QWidget *row = mine ? new OverlayChoiceRow(entry.emoji) : new QWidget;
        row->setObjectName(mine ? QStringLiteral("reaction-mine") : QStringLiteral("reaction-other"));
        fillRow(row, entry, people, locale);
        column->addWidget(row);
    }
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::sheet, {}, context};
    const std::optional<QVariant> chosen = co_await host->show(sheet, options);
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->toString();
}
