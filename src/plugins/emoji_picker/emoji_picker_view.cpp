/*
 * Builds the picker's two pages, browsing and searching, and joins their widgets to the data. A
 * category from the bar or a query from the field selects emoji, which become cells of one of the
 * two grids. A cell chosen in either grid, or a form picked from the skin tone menu, ends in
 * choose(), which records it and reports it through the events. The search field holds the state
 * of a search: search() puts a new query there, and textChanged brings it back to be run.
 */
#include "emoji_picker_view.h"

#include "emoji_catalog.h"
#include "emoji_category_bar.h"
#include "emoji_grid.h"
#include "emoji_names.h"
#include "emoji_recents.h"

#include "toolkit/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Holds the 40 pixel buttons plus the row's margins of 2 above and 2 below.
constexpr int bottomBarHeight = 44;

// The button shows only an icon, so the label serves as both its tooltip and its accessible name.
// The parent owns the button.
QToolButton *iconButton(const QString &key, const QString &icon, const QString &label, const QColor &colour,
                        QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setIcon(toolkit::icon(icon, colour, 22));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(40, 40);
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

}  // namespace

// The view keeps references to the catalog and the names, so both must outlive it. The recents are
// shared with whoever passed them in. The widgets are all created before the first category is
// shown, because showCategory() uses the bar, the grid and the empty text.
EmojiPickerView::EmojiPickerView(const EmojiPickerConfig &config, EmojiPickerEvents events,
                                 std::shared_ptr<EmojiRecents> recents, QWidget *parent)
    : QWidget(parent),
      _config(config),
      _events(std::move(events)),
      _recents(std::move(recents)),
      _catalog(EmojiCatalog::installed()),
      _names(EmojiNames::installed(config.language)) {
    setObjectName(QStringLiteral("emoji-picker"));
    setFixedHeight(config.height);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, config.background);
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The order in which pages are added matters: browsing becomes index 0 and searching index 1,
    // and searching(), openSearch() and closeSearch() rely on those numbers.
    _pages = new QStackedWidget(this);
    column->addWidget(_pages);

    // Browsing: the category bar, the grid, the bottom bar.
    auto *browsing = new QWidget(_pages);
    auto *browseColumn = new QVBoxLayout(browsing);
    browseColumn->setContentsMargins(0, 0, 0, 0);
    browseColumn->setSpacing(0);
    _categories = new EmojiCategoryBar(config, browsing);
    browseColumn->addWidget(_categories);
    _browse = new QStackedWidget(browsing);
    _grid = new EmojiGrid(config.columns, config.emojiSize, _browse);
    _grid->setObjectName(QStringLiteral("emoji-grid"));
    _grid->setColours(config.background, config.accent);
    _noRecent = new QLabel(config.noRecentText, _browse);
    _noRecent->setObjectName(QStringLiteral("emoji-no-recent"));
    _noRecent->setAlignment(Qt::AlignCenter);
    _noRecent->setWordWrap(true);
    _noRecent->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(config.icon.name()));
    _browse->addWidget(_grid);
    _browse->addWidget(_noRecent);
    browseColumn->addWidget(_browse, 1);
    auto *bottom = new QWidget(browsing);
    bottom->setFixedHeight(bottomBarHeight);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(4, 2, 4, 2);
    QToolButton *searchButton =
        iconButton(QStringLiteral("emoji-search"), QStringLiteral("search"), config.searchLabel, config.icon, bottom);
    bottomRow->addWidget(searchButton);
    bottomRow->addStretch(1);
    if (config.backspace) {
        QToolButton *backspace = iconButton(QStringLiteral("emoji-backspace"), QStringLiteral("backspace"),
                                            config.backspaceLabel, config.icon, bottom);
        // While the button is held down, clicked is emitted again and again, so each repeat calls
        // the backspace event once.
        backspace->setAutoRepeat(true);
        connect(backspace, &QToolButton::clicked, this, [this] {
            if (_events.backspace)
                _events.backspace();
        });
        bottomRow->addWidget(backspace);
    }
    browseColumn->addWidget(bottom);
    _pages->addWidget(browsing);

    // Searching: the back button and the field over the results.
    auto *searching = new QWidget(_pages);
    auto *searchColumn = new QVBoxLayout(searching);
    searchColumn->setContentsMargins(0, 0, 0, 0);
    searchColumn->setSpacing(0);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(4, 2, 8, 2);
    QToolButton *back = iconButton(QStringLiteral("emoji-search-close"), QStringLiteral("arrow_back"),
                                   config.closeSearchLabel, config.icon, searching);
    _query = new QLineEdit(searching);
    _query->setObjectName(QStringLiteral("emoji-search-field"));
    _query->setPlaceholderText(config.searchHint);
    _query->setAccessibleName(config.searchHint);
    _query->setFrame(false);
    _query->setMinimumHeight(40);
    searchRow->addWidget(back);
    searchRow->addWidget(_query, 1);
    searchColumn->addLayout(searchRow);
    _results = new EmojiGrid(config.columns, config.emojiSize, searching);
    _results->setObjectName(QStringLiteral("emoji-search-results"));
    _results->setColours(config.background, config.accent);
    searchColumn->addWidget(_results, 1);
    _pages->addWidget(searching);

    // Both grids share the same handlers. Each lambda captures its own grid, because an index
    // means something only among the cells of the grid that sent it.
    for (EmojiGrid *grid : {_grid, _results}) {
        connect(grid, &EmojiGrid::chosen, this, [this, grid](int index) { choose(grid->cells()[index].emoji); });
        connect(grid, &EmojiGrid::variantsRequested, this, [this, grid](int index) { offerVariants(grid, index); });
    }
    connect(_categories, &EmojiCategoryBar::currentChanged, this, &EmojiPickerView::showCategory);
    connect(searchButton, &QToolButton::clicked, this, &EmojiPickerView::openSearch);
    connect(back, &QToolButton::clicked, this, &EmojiPickerView::closeSearch);
    connect(_query, &QLineEdit::textChanged, this, &EmojiPickerView::search);
    // This comes last, when the widgets exist and the signals are connected.
    showCategory(config.initialCategory);
}

bool EmojiPickerView::searching() const { return _pages->currentIndex() == 1; }

void EmojiPickerView::showCategory(EmojiCategory category) {
    // Calls come from code as well as from the bar's own signal, so the bar is set only when it
    // shows another category.
    if (_categories->current() != category)
        _categories->setCurrent(category);
    QList<EmojiGrid::Cell> cells;
    if (category == EmojiCategory::recent) {
        // A recent emoji is the exact form that was chosen, skin tone included, so its cell offers
        // no variants.
        for (const QString &emoji : _recents->list().mid(0, _config.recentLimit))
            cells.append({emoji, nameOf(emoji), false});
        _browse->setCurrentWidget(cells.isEmpty() ? static_cast<QWidget *>(_noRecent) : _grid);
        // The grid is given the cells even when there are none and the text is shown in its place,
        // so it does not keep those of the category before.
        _grid->setCells(cells);
        return;
    }
    _browse->setCurrentWidget(_grid);
    fill(_grid, _catalog.inCategory(category));
}

void EmojiPickerView::fill(EmojiGrid *grid, const QList<const CatalogEmoji *> &emoji) {
    QList<EmojiGrid::Cell> cells;
    cells.reserve(emoji.size());
    // The cells take over the text and the name, so the grid needs no catalog pointers afterwards.
    // The last value tells it whether a skin tone menu can be asked for.
    for (const CatalogEmoji *one : emoji)
        cells.append({one->text, nameOf(one->text), !one->variants.isEmpty()});
    grid->setCells(cells);
}

void EmojiPickerView::openSearch() {
    // The page must change first: clearing a field that has text runs search() at once through
    // textChanged, and with searching() still false that would call openSearch() again.
    _pages->setCurrentIndex(1);
    _query->clear();
    // Clearing a field that is already empty emits nothing, so the results are emptied here as
    // well.
    _results->setCells({});
    _query->setFocus();
}

void EmojiPickerView::search(const QString &query) {
    if (!searching())
        openSearch();
    // For search("cat") from code, the field differs at first, so the text is set and textChanged
    // calls back with "cat"; now the two agree and the results are filled. Typing arrives with
    // them already equal.
    if (_query->text() != query)
        _query->setText(query);  // runs the search again through textChanged
    else
        fill(_results, _names.search(_catalog, query));
}

void EmojiPickerView::closeSearch() {
    // The query stays in the hidden field until openSearch() clears it.
    _pages->setCurrentIndex(0);
    _grid->setFocus();
}

QString EmojiPickerView::nameOf(const QString &emoji) const {
    // Tries the name in the interface language, then the catalog's name, then the emoji itself, so
    // the result is empty only for empty input. A variant without a spoken name of its own gets
    // the name of its plain emoji. The fallback walks the catalog, once for each such cell.
    const QString spoken = _names.spokenName(emoji);
    if (!spoken.isEmpty())
        return spoken;
    for (const CatalogEmoji &one : _catalog.emoji())
        if (one.text == emoji || one.variants.contains(emoji))
            return one.name;
    return emoji;
}

void EmojiPickerView::choose(const QString &emoji) {
    // The emoji is recorded before the event goes out, so a handler that looks at the recents
    // already finds it in front.
    _recents->use(emoji);
    if (_events.chosen)
        _events.chosen(emoji);
}

void EmojiPickerView::offerVariants(EmojiGrid *grid, int index) {
    const QString plain = grid->cells()[index].emoji;
    // The plain form leads the menu, followed by its variants in catalog order.
    QStringList forms{plain};
    for (const CatalogEmoji &one : _catalog.emoji())
        if (one.text == plain)
            forms << one.variants;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("emoji-skin-tones"));
    menu->setAccessibleName(_config.skinToneLabel);
    // popup() returns at once, so the menu has to live on after this method; it deletes itself
    // when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &form : forms) {
        QAction *action = menu->addAction(form);
        action->setToolTip(nameOf(form));
        // The form is captured by value, since the loop variable is gone by the time an action is
        // triggered.
        connect(action, &QAction::triggered, this, [this, form] { choose(form); });
    }
    const QRect cell = grid->cellRect(index);
    // The cell's rectangle is relative to the viewport and a popup needs a screen position; the
    // menu opens at the cell's lower left corner.
    menu->popup(grid->viewport()->mapToGlobal(cell.bottomLeft()));
}
