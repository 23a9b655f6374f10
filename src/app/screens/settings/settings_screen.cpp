/*
 * Shows the settings home with its search, and on a wide window a pane with the selected page
 * beside it. The state's change signal leads to refresh, which calls rebuild only if the visible
 * words differ; typing calls rebuild directly. A tap goes through openEntry, either into the pane
 * or onto the outer stack that covers the whole screen. Whether _pane exists is the record of the
 * current layout, and _selectedId names the top-level entry highlighted beside it.
 */
#include "screens/settings/settings_screen.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/settings/settings_home.h"
#include "screens/settings/settings_open.h"
#include "screens/settings/settings_registry.h"
#include "seasonal/winter_elements.h"
#include "seasonal/winter_look.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/app_shell.h"
#include "widgets/bar_icon_button.h"
#include "widgets/common.h"
#include "widgets/settings_colors.h"
#include "widgets/settings_page.h"
#include "widgets/settings_search_field.h"
#include "widgets/settings_stack.h"
#include "widgets/text_label.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcSettingsScreen, "velmora.screens.settings.screen")

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

QLabel *screenTitle(const QString &text) {
    QLabel *title = plainTextLabel(text, TextStyle::titleLarge, ColorRole::onSurface);
    title->setWordWrap(false);
    return title;
}

} // namespace

SettingsScreen::SettingsScreen(AppState &state, QWidget *parent) : QWidget(parent), _state(state) {
    setObjectName(QStringLiteral("settings-screen"));
    _column = new SettingsColumn;
    // The bar comes first because it also creates _searchOpen, which the scaffold takes on the
    // next line, and _title, which applySeason styles.
    QWidget *titleBar = makeTitleBar();
    _home = new SettingsScaffold(titleBar, _column, {_searchOpen});
    _home->setObjectName(QStringLiteral("settings-home"));
    _titleContent = titleBar;
    applySeason(seasonal::winterOn(this));
    new seasonal::WinterWatch(this, [this](bool winter) { applySeason(winter); });
    _divider = verticalDivider();
    _split = new QWidget;
    auto *row = new QHBoxLayout(_split);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_home);
    row->addWidget(_divider);
    _stack = new SettingsStack(_split);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);
    applyLayout();
    // Still needed after applyLayout, which returns early on a narrow window and would leave the
    // column empty.
    rebuild();
    connect(&state, &AppState::changed, this, &SettingsScreen::refresh);
}

QWidget *SettingsScreen::makeTitleBar() {
    const QLocale language = locale();
    const auto tr = [&language](const char *key) { return l10n::tr(language, QString::fromLatin1(key)); };
    _searchOpen = barIconButton(QStringLiteral("search"), tr("settings_search"), QStringLiteral("settings-search-open"));
    connect(_searchOpen, &QToolButton::clicked, this, &SettingsScreen::openSearch);

    _search = settingsSearchField(QStringLiteral("settings-search"), tr("settings_search"));
    connect(_search, &QLineEdit::textChanged, this, &SettingsScreen::rebuild);
    QToolButton *close = barIconButton(QStringLiteral("close"), tr("search_clear"), QStringLiteral("settings-search-close"));
    connect(close, &QToolButton::clicked, this, &SettingsScreen::closeSearch);
    _searchBox = new QWidget;
    auto *searchRow = new QHBoxLayout(_searchBox);
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(4);
    searchRow->addWidget(_search, 1);
    searchRow->addWidget(close);
    _searchBox->hide();

    _title = screenTitle(tr("settings"));
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_title, 1);
    row->addWidget(_searchBox, 1);
    return bar;
}

void SettingsScreen::applySeason(bool winter) {
    seasonal::applySectionTitleStyle(_title, winter);
    auto *scaffold = static_cast<SettingsScaffold *>(_home);
    if (winter) {
        // The winter bar wraps the same title content, so the search field and its text carry
        // over.
        _winterBar = new seasonal::WinterAppBar(_titleContent, {_searchOpen});
        scaffold->setTitleBar(_winterBar);
    } else if (_winterBar) {
        scaffold->setTitleBar(nullptr);
        delete _winterBar;
    }
}

bool SettingsScreen::wide() const { return splitLayout(window()->size()); }

void SettingsScreen::applyLayout() {
    const bool split = wide();
    // Resizing calls this often; pages are built or dropped only when the width crosses the split
    // limit.
    if (split == bool(_pane))
        return;
    if (split) {
        _home->setFixedWidth(splitListWidth);
        _divider->show();
        // The selection is a top-level id, so after password was opened and the window narrowed
        // and widened again, the security page appears here.
        showInPane(settingsEntry(_selectedId).pageBuilder(_state));
    } else {
        _home->setMinimumWidth(0);
        _home->setMaximumWidth(QWIDGETSIZE_MAX);
        _divider->hide();
        delete _pane;
    }
    rebuild();
}

void SettingsScreen::showInPane(QWidget *page) {
    // A new stack: the page is its first and only one.
    delete _pane;
    _pane = new SettingsStack(page);
    _pane->setObjectName(QStringLiteral("settings-pane"));
    static_cast<QHBoxLayout *>(_split->layout())->addWidget(_pane, 1);
}

void SettingsScreen::refresh() {
    // The changed signal can come for things the home does not show; comparing first avoids
    // replacing the rows for nothing.
    if (settingsHomeShown(locale(), _state) != _shown)
        rebuild();
}

void SettingsScreen::rebuild() {
    _shown = settingsHomeShown(locale(), _state);
    // A search of spaces alone trims to nothing and shows the home.
    const QString query = _searching ? _search->text().trimmed() : QString();
    const auto open = [this](const QString &id) {
        // Queued: the row that asks goes with the rebuild that opening may cause.
        QMetaObject::invokeMethod(this, [this, id] { openEntry(id); }, Qt::QueuedConnection);
    };
    // The focused control is found again by its key in the new content.
    QWidget *focused = focusWidget();
    // Remembered only for a control inside the column, since setChildren replaces those; focus in
    // the search field is left alone while typing.
    const QString focusKey = focused && _column->isAncestorOf(focused) ? focused->objectName() : QString();

    // Searched for on each rebuild because the screen may get its parent after construction.
    // Without a shell the inset is 0, which leaves gaps of 32 for results and 24 for the home; an
    // inset of 50 would give 82 and 74.
    const auto *shell = [this]() -> const AppShell * {
        for (QWidget *widget = parentWidget(); widget; widget = widget->parentWidget())
            if (auto *found = qobject_cast<AppShell *>(widget))
                return found;
        return nullptr;
    }();
    const int inset = shell ? shell->barInset() : 0;
    if (!query.isEmpty()) {
        _column->setBottomGap(inset + 32);
        _column->setChildren(settingsResults(locale(), _state, query, open));
    } else {
        _column->setBottomGap(inset + 24);
        _column->setChildren(settingsHome(locale(), _state, {_pane ? _selectedId : QString(), open}));
    }
    if (!focusKey.isEmpty())
        if (auto *again = _column->findChild<QWidget *>(focusKey); again && again->isVisibleTo(_column))
            again->setFocus();
}

void SettingsScreen::openSearch() {
    if (_searching)
        return;
    _searching = true;
    _title->hide();
    _searchOpen->hide();
    _searchBox->show();
    // Once the field is on screen.
    QMetaObject::invokeMethod(this, [self = QPointer<SettingsScreen>(this)] {
        // The search may be closed again before this queued call runs, and a hidden field should
        // not take the focus.
        if (self && self->_searching)
            self->_search->setFocus();
    }, Qt::QueuedConnection);
}

void SettingsScreen::closeSearch() {
    if (!_searching)
        return;
    _searching = false;
    {
        // Clearing would emit textChanged and rebuild once more; blocked, the single rebuild at
        // the end does the work. _searching is already false by then, so the home is drawn.
        const QSignalBlocker quiet(_search);
        _search->clear();
    }
    _searchBox->hide();
    _title->show();
    _searchOpen->show();
    _searchOpen->setFocus();
    rebuild();
}

void SettingsScreen::openEntry(const QString &id) {
    const SettingsEntry &entry = settingsEntry(id);
    // Entries without a page builder are actions and have nothing to put in the pane.
    if (_pane && entry.pageBuilder)
        runDetached(openInPane(entry), lcSettingsScreen(), "settings pane: ");
    else
        openSettingsEntry(_home, _state, id);
}

QCoro::Task<> SettingsScreen::openInPane(const SettingsEntry &entry) {
    // The screen can be destroyed while the confirmation is open, so members are touched only
    // after self is checked. The entry reference survives because the registry lives on.
    QPointer<SettingsScreen> self(this);
    if (entry.guarded) {
        const bool confirmed = co_await confirmGuarded(this, _state);
        if (!confirmed || !self)
            co_return;
    }
    // A child highlights its parent's row: opening password selects security, opening devices
    // selects devices.
    _selectedId = entry.parentId.isEmpty() ? entry.id : entry.parentId;
    // The window may have narrowed meanwhile: then only the selection moves.
    if (_pane)
        showInPane(entry.pageBuilder(_state));
    rebuild();
}

bool SettingsScreen::back() {
    if (!isVisible())
        return false;
    if (_searching) {
        closeSearch();
        return true;
    }
    // Closes one layer at a time, outermost first: the search, then a page over the whole screen,
    // then one in the pane. False means there was nothing to close.
    return _stack->pop() || (_pane && _pane->pop());
}

void SettingsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!_back.active())
        // Before the section's own way back, which leaves the settings.
        _back = toolkit::BackDispatcher::of(this).add([this] { return back(); }, toolkit::BackDispatcher::page + 1);
    // Runs on the first showing only. The layout is checked again because, without a parent,
    // window() is the screen itself, so the constructor may have judged by a different size.
    if (!_started) {
        _started = true;
        _state.detach(_state.loadPasskeyCount(), "passkey count: ");
        applyLayout();
    }
}

void SettingsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyLayout();
}
