#pragma once

#include "platform/emoji_picker.h"

#include <QWidget>

#include <memory>

class EmojiCatalog;
class EmojiCategoryBar;
class EmojiGrid;
class EmojiNames;
class EmojiRecents;
class QLabel;
class QLineEdit;
class QStackedWidget;
struct CatalogEmoji;

// The emoji picker: the category bar, the grid of the current category and
// the bottom bar with the search button (and the backspace button when asked
// for); the search view replaces them while the user searches. Emoji with
// skin tones offer them from a menu.
class EmojiPickerView : public QWidget {
    Q_OBJECT
public:
    EmojiPickerView(const EmojiPickerConfig &config, EmojiPickerEvents events, std::shared_ptr<EmojiRecents> recents,
                    QWidget *parent = nullptr);

    void showCategory(EmojiCategory category);
    // Opens the search view, or runs a search in it.
    void openSearch();
    void search(const QString &query);
    void closeSearch();
    bool searching() const;

private:
    void choose(const QString &emoji);
    void offerVariants(EmojiGrid *grid, int index);
    QString nameOf(const QString &emoji) const;
    QList<QString> cellsOf(EmojiCategory category) const;
    void fill(EmojiGrid *grid, const QList<const CatalogEmoji *> &emoji);

    const EmojiPickerConfig _config;
    EmojiPickerEvents _events;
    std::shared_ptr<EmojiRecents> _recents;
    const EmojiCatalog &_catalog;
    const EmojiNames &_names;

    QStackedWidget *_pages;
    EmojiCategoryBar *_categories;
    QStackedWidget *_browse;  // the grid, or the empty recent text
    EmojiGrid *_grid;
    QLabel *_noRecent;
    QLineEdit *_query;
    EmojiGrid *_results;
};
