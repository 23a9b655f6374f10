/*
 * Chooses fonts, colours and margins for three kinds of chip and hands them with a finished text
 * to CentredChip, which does the layout and painting. Texts and looks are made once, at
 * construction, and the context is not kept, so a change of locale, theme or text scale needs a
 * new chip.
 */
#include "screens/chat/painted/chat_chips.h"

#include "l10n/l10n.h"
#include "screens/chat/painted/paint_context.h"
#include "screens/chat/painted/system_text.h"
#include "seasonal/winter_look.h"
#include "widgets/formatters.h"

namespace {

using toolkit::ColorRole;
using toolkit::TextStyle;

CentredChipLook pillLook(const ChatPieceContext &context) {
    const toolkit::Theme &theme = context.theme;
    CentredChipLook look;
    look.font = context.font(TextStyle::bodySmall);
    look.textColor = theme.color(ColorRole::onSurface);
    look.pill = theme.color(ColorRole::surfaceContainerHighest);
    look.outside = QMargins(24, 6, 24, 6);
    look.inside = QMargins(12, 6, 12, 6);
    return look;
}

// The pill look with an icon; icon size and gap stay at their defaults, which take 16 + 8 = 24 px
// from the text's width.
CentredChipLook keyChangeLook(const ChatPieceContext &context) {
    CentredChipLook look = pillLook(context);
    look.icon = QStringLiteral("shield");
    look.iconColor = context.theme.color(ColorRole::onSurfaceVariant);
    return look;
}

// Without scenery the pill stays unset and the inside margins zero, so the label stands alone and
// only the outside margins space it.
CentredChipLook dayLook(const ChatPieceContext &context, bool scenery) {
    const toolkit::Theme &theme = context.theme;
    CentredChipLook look;
    QFont font = theme.font(TextStyle::bodySmall);
    font.setWeight(QFont::Medium);
    look.font = ChatPieceContext::scaledFont(font, context.textScale);
    look.outside = QMargins(24, 8, 24, 8);
    look.textColor = theme.color(ColorRole::onSurfaceVariant);
    if (scenery) {
        // The label on the season's chip.
        const seasonal::WinterChipPlate plate = seasonal::winterChipPlate(theme);
        look.pill = plate.color;
        look.radius = plate.radius;
        look.inside = plate.margins;
    }
    return look;
}

}  // namespace

SystemMessageChip::SystemMessageChip(const Message &message, const ChatPieceContext &context)
    : CentredChip(systemText(context.locale, context.people, message), pillLook(context)) {}

// The id travels in the hit as decimal text; having a hit is also what lists the pill among the
// row's items.
KeyChangeChip::KeyChangeChip(qint64 userId, const QString &memberName, const ChatPieceContext &context)
    : CentredChip(l10n::tr(context.locale, QStringLiteral("key_change_note"), {{QStringLiteral("name"), memberName}}),
                  keyChangeLook(context), {QStringLiteral("key-change"), QString::number(userId)}) {}

DayChip::DayChip(const QDateTime &day, const ChatPieceContext &context, bool scenery, const QDateTime &now)
    : CentredChip(formatDay(context.locale, day, now), dayLook(context, scenery)) {}
