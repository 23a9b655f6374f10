/*
 * Shows the platform's emoji picker over the window and waits for one emoji. The window's width
 * decides the form, and the picker's view goes into a holder widget that the overlay host shows. A
 * choice travels from the picker's event through the host's finish call, which resumes the waiting
 * coroutine.
 */
#include "widgets/pick_emoji.h"

#include "platform/emoji_picker.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/emoji_picker_config.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

using toolkit::OverlayHost;

namespace {

constexpr int dialogFromWidth = 600;
constexpr int dialogWidth = 420;

}  // namespace

EmojiPickerLayout emojiPickerLayout(int windowWidth) {
    // The last number is the picker's height, separate from dialogWidth: 600 px gives a dialog 420
    // px high, 599 px a sheet 360 px high.
    if (windowWidth >= dialogFromWidth)
        return {true, 9, 420};
    return {false, 8, 360};
}

QCoro::Task<std::optional<QString>> pickEmoji(QWidget *context) {
    OverlayHost *host = OverlayHost::of(context);
    EmojiPicker *picker = emojiPicker();
    if (!host || !picker)
        co_return std::nullopt;
    const EmojiPickerLayout layout = emojiPickerLayout(context->window()->width());
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("emoji-picker-holder"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    // The pointer turns null once the holder is destroyed, so a choice reported after that is
    // dropped.
    const QPointer<QWidget> guard(holder);
    EmojiPickerEvents events;
    events.chosen = [guard](const QString &emoji) {
        if (guard)
            OverlayHost::finish(guard, emoji);
    };
    QWidget *view = picker->createView(emojiPickerConfig(context, toolkit::Theme::current(), layout.columns, layout.height), events, holder);
    column->addWidget(view);
    // Only the dialog has a fixed width; the sheet's is left to the host.
    if (layout.dialog)
        holder->setFixedWidth(dialogWidth);
    const OverlayHost::Options options{layout.dialog ? OverlayHost::Kind::dialog : OverlayHost::Kind::sheet, {},
                                       context};
    const std::optional<QVariant> chosen = co_await host->show(holder, options);
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->toString();
}
