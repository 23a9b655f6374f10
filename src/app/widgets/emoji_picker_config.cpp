/*
 * Fills a picker configuration from three sources: the caller's arguments for layout and
 * behaviour, the theme for colours, and the context widget's locale for texts. The widget is used
 * for nothing but its locale, so it has to be in the interface language when this is called.
 */
#include "widgets/emoji_picker_config.h"

#include "l10n/l10n.h"
#include "toolkit/theme.h"

#include <QWidget>

using toolkit::ColorRole;

EmojiPickerConfig emojiPickerConfig(const QWidget *context, const toolkit::Theme &theme, int columns, int height,
                                    bool backspace, EmojiCategory initialCategory) {
    const QLocale locale = context->locale();
    const auto text = [&locale](const char *key) { return l10n::tr(locale, QString::fromLatin1(key)); };
    EmojiPickerConfig config;
    config.columns = columns;
    config.height = height;
    config.backspace = backspace;
    config.initialCategory = initialCategory;
    // Keeps the language part alone: "fr_FR" becomes "fr".
    config.language = locale.name().section(u'_', 0, 0);
    config.background = theme.color(ColorRole::surfaceContainerHigh);
    config.accent = theme.color(ColorRole::primary);
    config.icon = theme.color(ColorRole::onSurfaceVariant);
    config.divider = theme.color(ColorRole::outlineVariant);
    config.noRecentText = text("no_recent_emojis");
    config.searchHint = text("search");
    config.searchLabel = text("search");
    config.backspaceLabel = text("delete");
    config.closeSearchLabel = text("back");
    config.skinToneLabel = text("emoji_skin_tones");
    // The labels are appended without their keys, so a label is known only by its position. Moving
    // or dropping an entry here shifts those after it.
    for (const char *key : {"emoji_category_recent", "emoji_category_smileys", "emoji_category_animals",
                            "emoji_category_food", "emoji_category_activities", "emoji_category_travel",
                            "emoji_category_objects", "emoji_category_symbols", "emoji_category_flags"})
        config.categoryLabels.append(text(key));
    return config;
}
