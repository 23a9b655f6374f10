/*
 * Asks for a time in a dialog and waits for the answer. The body holds a heading and a time field,
 * and the two buttons end the overlay with either an empty value or the field's time. Whatever
 * comes back is checked before it counts as a time.
 */
#include "widgets/pick_time.h"

#include "l10n/l10n.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QTimeEdit>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;
using toolkit::Theme;

QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial, QString heading, bool twentyFourHours) {
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return std::nullopt;
    const QLocale locale = context->locale();
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(plainTextLabel(heading, TextStyle::titleLarge, ColorRole::onSurface));
    auto *field = new QTimeEdit(initial);
    field->setObjectName(QStringLiteral("time-field"));
    field->setAccessibleName(heading);
    // With AP in the format Qt counts hours to 12, so 13:05 shows as 1:05 PM instead of 13:05.
    field->setDisplayFormat(twentyFourHours ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP"));
    field->setFont(Theme::current().font(TextStyle::titleLarge));
    // Stepping past the last value goes round to the first, as from 23 hours to 0.
    field->setWrapping(true);
    layout->addWidget(field);
    auto *cancel = new KitButton(l10n::tr(locale, QStringLiteral("cancel")), KitButton::Style::text);
    cancel->setObjectName(QStringLiteral("time-cancel"));
    auto *ok = new KitButton(l10n::tr(locale, QStringLiteral("ok")), KitButton::Style::filled);
    ok->setObjectName(QStringLiteral("time-ok"));
    QObject::connect(cancel, &QAbstractButton::clicked, cancel, [cancel] { OverlayHost::finish(cancel, {}); });
    // The time is read at the click, so it includes the user's last edit.
    QObject::connect(ok, &QAbstractButton::clicked, ok, [ok, field] { OverlayHost::finish(ok, field->time()); });
    QWidget *content = dialogContent(body, {cancel, ok});
    field->setFocus();
    const OverlayHost::Options options{OverlayHost::Kind::dialog, {}, nullptr};
    const std::optional<QVariant> answer = co_await host->show(content, options);
    // Covers both ways out without a time: a dismissed dialog has no answer, and the empty value
    // from cancel does not pass as a valid QTime. From here on only the answer is used, none of
    // the dialog's widgets.
    if (!answer || !answer->canConvert<QTime>() || !answer->toTime().isValid())
        co_return std::nullopt;
    co_return answer->toTime();
}
