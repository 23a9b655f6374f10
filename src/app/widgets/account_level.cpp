/*
 * Builds the plan line once, in the constructor, from the account record. It first settles the tag
 * and text, then picks the widgets by whether the tag is empty, so later changes to the account
 * need a new widget.
 */
#include "widgets/account_level.h"

#include "api/me.h"
#include "l10n/l10n.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/formatters.h"
#include "widgets/level_tag.h"

#include <QHBoxLayout>
#include <QLabel>

using toolkit::ColorRole;
using toolkit::Theme;

AccountLevel::AccountLevel(const Me &account, const QString &suffix, QWidget *parent) : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!account.hasPlan()) {
        // The explicit hide keeps the widget hidden when its parent is shown; tag and text stay
        // empty.
        hide();
        return;
    }
    const QLocale locale = this->locale();
    // A staff value other than "member" shows the team badge, whatever the plan. For a member, a
    // plan other than "vip" reads as standard and leaves the tag empty.
    if (account.staff() == QLatin1String("member")) {
        if (account.plan() == QLatin1String("vip")) {
            _tag = QStringLiteral("vip");
            const auto until = account.planUntil();
            _text = until ? l10n::tr(locale, QStringLiteral("level_vip_until"), {{QStringLiteral("date"), numericDate(*until)}})
                          : l10n::tr(locale, QStringLiteral("level_vip"));
        } else {
            _text = l10n::tr(locale, QStringLiteral("level_standard"));
        }
    } else {
        _tag = QStringLiteral("team");
        _text = l10n::tr(locale, QStringLiteral("badge_team"));
    }
    if (!suffix.isEmpty())
        _text += QStringLiteral(" · ") + suffix;
    const Theme &theme = Theme::current();
    if (!_tag.isEmpty()) {
        layout->addWidget(new LevelTag(_tag, _text, 12.5));
    } else {
        auto *icon = new QLabel;
        icon->setPixmap(toolkit::icon(QStringLiteral("person_outline"), theme.color(ColorRole::onSurfaceVariant), 18).pixmap(18, 18));
        layout->addWidget(icon);
        auto *label = new QLabel(_text);
        // The text can carry the caller's suffix, which must not be interpreted as markup.
        label->setTextFormat(Qt::PlainText);
        label->setFont(theme.font(toolkit::TextStyle::bodyMedium));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.color(ColorRole::onSurfaceVariant));
        label->setPalette(palette);
        layout->addWidget(label);
    }
    layout->addStretch(1);
}
