#pragma once

#include "toolkit/theme.h"

#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

// Who takes part in the conversation, as its texts name them.
struct ChatPeople {
    qint64 myId = 0;  // the signed-in user
    // A member's display name in this conversation; "?" for none or an unknown user.
    std::function<QString(std::optional<qint64>)> memberName;

    QString name(std::optional<qint64> userId) const {
        return memberName ? memberName(userId) : QStringLiteral("?");
    }
};

// What the painted pieces of a conversation need to know about where they are shown.
struct ChatPieceContext {
    QLocale locale;
    toolkit::Theme theme;
    ChatPeople people;
    qreal textScale = 1.0;  // the conversation's text size factor

    // The theme's font of a style, at the conversation's text size.
    QFont font(toolkit::TextStyle style) const { return scaledFont(theme.font(style), textScale); }
    static QFont scaledFont(QFont font, qreal scale) {
        font.setPixelSize(qRound(font.pixelSize() * scale));
        return font;
    }
};
