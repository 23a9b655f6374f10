/*
 * Combines a header, a search field, two tabbed lists and a bar of bulk actions into one page that
 * is redrawn from AppState and a few members. State changes and selection changes ask for a queued
 * rebuild, while typing and switching tabs rebuild at once. The rebuild pushes the search text and
 * the chosen ids down to both lists, which report taps back through callbacks. The selection is an
 * optional set of ids tied to the tab where it began. Bulk actions copy the chosen entries, end
 * the selection and then work through the copy one by one.
 */
#include "screens/contacts/contacts_screen.h"

#include "api/detached.h"
#include "screens/contacts/contacts_tabs.h"
#include "screens/contacts/section_tabs.h"
#include "screens/help/help_open.h"
#include "screens/home/chat_text.h"
#include "seasonal/season_cap.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "state/device_settings.h"
#include "toolkit/icons.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/app_shell.h"
#include "widgets/chat_list_parts.h"
#include "widgets/common.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

QLineEdit *searchField(QWidget *owner) {
    const Theme &theme = Theme::current();
    auto *search = new QLineEdit(owner);
    search->setObjectName(QStringLiteral("contacts-search"));
    search->setClearButtonEnabled(true);
    // Qt creates the clear action inside setClearButtonEnabled and offers no accessor for it, so
    // it is found by its internal object name. This must follow that call; if the name is not
    // found, only the tooltip is absent.
    for (QAction *action : search->findChildren<QAction *>())
        if (action->objectName() == QLatin1String("_q_qlineeditclearaction"))
            action->setToolTip(trIn(owner, QStringLiteral("search_clear")));
    search->addAction(toolkit::icon(QStringLiteral("search"), theme.color(ColorRole::onSurfaceVariant), 20),
                      QLineEdit::LeadingPosition);
    nameFieldIcons(search);
    search->setFixedHeight(44);
    search->setPlaceholderText(trIn(owner, QStringLiteral("search")));
    search->setAccessibleName(search->placeholderText());
    QPalette colors = search->palette();
    colors.setColor(QPalette::Text, theme.color(ColorRole::onSurface));
    colors.setColor(QPalette::PlaceholderText, theme.color(ColorRole::onSurfaceVariant));
    search->setPalette(colors);
    // The radius of 22 is half the fixed height of 44, which makes the ends fully round; change
    // the two together.
    search->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 22px; padding: 0 12px; background: %1; }")
                              .arg(theme.color(ColorRole::surfaceContainerHighest).name()));
    return search;
}

}  // namespace

// Opens on the requests tab if any are waiting at this moment. Requests that arrive later raise
// the tab's count but do not switch the tab.
ContactsScreen::ContactsScreen(AppState &state, toolkit::Router *router, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _router(router),
      _tab(state.incoming().isEmpty() ? ContactsTab::contacts : ContactsTab::requests) {
    setObjectName(QStringLiteral("contacts-screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _header = new ChatListHeader(0, state.christmas(), this);
    column->addWidget(_header);

    _search = searchField(this);
    connect(_search, &QLineEdit::textChanged, this, &ContactsScreen::rebuild);
    auto *searchBox = new QWidget(this);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(12, 4, 12, 4);
    searchRow->addWidget(_search);
    seasonal::capInSeason(_search, 6, 5.5, 22);
    column->addWidget(new PageBody(searchBox, 720));

    // The order of the labels must follow the values of ContactsTab, because the tab index is cast
    // straight to it.
    const QStringList labels{trIn(this, QStringLiteral("contacts")), trIn(this, QStringLiteral("requests"))};
    _tabs = new SectionTabs(labels, [this](int index) { setTab(ContactsTab(index)); }, this);
    // The rebuild casts this effect without a check to dim the tabs, so it must be in place before
    // the first rebuild and must not be replaced by another kind.
    _tabs->setGraphicsEffect(new QGraphicsOpacityEffect(_tabs));
    column->addWidget(new PageBody(_tabs, 720));

    _pages = new QStackedWidget(this);
    _contacts = new ContactsTabList(state, router, _pages);
    _contacts->setObjectName(QStringLiteral("contacts-list"));
    _requests = new RequestsTabList(state, router, _pages);
    _requests->setObjectName(QStringLiteral("requests-list"));
    // Pages are added in the order of ContactsTab as well, since its value is used as the page
    // index.
    _pages->addWidget(_contacts);
    _pages->addWidget(_requests);
    column->addWidget(_pages, 1);

    _pills = new SelectionPillsBar(this);
    connect(&state, &AppState::changed, this, &ContactsScreen::rebuildSoon);
    rebuild();
}

// The tab stays fixed during a selection, so the list on screen is the one the chosen ids belong
// to.
void ContactsScreen::setTab(ContactsTab tab) {
    if (selecting())
        return;
    _tab = tab;
    rebuild();
}

// Starts a selection, with one entry from a list or with none from the menu. Focus is dropped
// first because the search field is about to be disabled.
void ContactsScreen::select(std::optional<qint64> id) {
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    // Contacts are chosen by user id and requests by request id. Remembering the tab keeps a
    // number from one list from being read as an id of the other.
    _selectionTab = _tab;
    _selection = std::set<qint64>{};
    if (id)
        _selection->insert(*id);
    rebuildSoon();
}

// Erasing reports whether the id was there: with 3 and 5 chosen, toggling 5 leaves 3, and toggling
// it again restores both. Removing the last id leaves an empty set rather than no set, so the
// selection mode goes on until endSelection.
void ContactsScreen::toggle(qint64 id) {
    std::set<qint64> next = _selection.value_or(std::set<qint64>{});
    if (!next.erase(id))
        next.insert(id);
    _selection = std::move(next);
    rebuildSoon();
}

void ContactsScreen::endSelection() {
    _selection.reset();
    rebuildSoon();
}

// Folds a burst of requests into one rebuild on a later pass of the event loop. The delay also
// lets the click handler of a row return before the lists are presented anew.
void ContactsScreen::rebuildSoon() {
    if (_rebuildDue)
        return;
    _rebuildDue = true;
    QMetaObject::invokeMethod(this, &ContactsScreen::rebuild, Qt::QueuedConnection);
}

// Matches the selection against the current contacts, so an id whose contact has gone drops out of
// the count and the actions without being erased from the set.
QList<UserInfo> ContactsScreen::chosenContacts() const {
    if (!_selection || _selectionTab == ContactsTab::requests)
        return {};
    return chosenOf(_state.sortedContacts(), *_selection, [](const UserInfo &user) { return user.id; });
}

// The counterpart for requests. The tab checks of the two methods are opposite, so at most one of
// them returns entries.
QList<ContactRequest> ContactsScreen::chosenRequests() const {
    if (!_selection || _selectionTab != ContactsTab::requests)
        return {};
    return chosenOf(_state.incoming(), *_selection, [](const ContactRequest &request) { return request.id; });
}

qsizetype ContactsScreen::chosenCount() const {
    return _selectionTab == ContactsTab::requests ? chosenRequests().size() : chosenContacts().size();
}

// Brings every part of the page in line with the state, the search and the selection. It is safe
// to call directly as well as through rebuildSoon, though a call already queued will still run.
void ContactsScreen::rebuild() {
    // Cleared before the work, so that a change signalled during the rebuild can queue another
    // one.
    _rebuildDue = false;
    const bool selecting = this->selecting();
    rebuildHeader();
    _search->setEnabled(!selecting);
    _search->setInputMethodHints(_state.device().privateKeyboard() ? Qt::ImhSensitiveData : Qt::ImhNone);
    _tabs->setCurrent(int(_tab));
    _tabs->setCount(int(ContactsTab::requests), int(_state.incoming().size()));
    _tabs->setEnabled(!selecting);
    static_cast<QGraphicsOpacityEffect *>(_tabs->graphicsEffect())->setOpacity(selecting ? 0.4 : 1.0);
    _pages->setCurrentIndex(int(_tab));

    const QString search = _search->text().trimmed();
    // Built from entries that still exist rather than from the raw selection, so the lists and the
    // pill bar do not act on ids that have vanished. One of the two loops is always empty.
    std::set<qint64> chosenIds;
    if (selecting) {
        for (const UserInfo &user : chosenContacts())
            chosenIds.insert(user.id);
        for (const ContactRequest &request : chosenRequests())
            chosenIds.insert(request.id);
    }
    // The list that does not own the selection gets no value at all, which is different from an
    // empty set, the state of a selection with nothing chosen yet.
    const auto chosenFor = [&](ContactsTab tab) {
        return selecting && _selectionTab == tab ? std::optional(chosenIds) : std::nullopt;
    };
    const auto toggle = [this](qint64 id) { this->toggle(id); };
    const auto select = [this](qint64 id) { this->select(id); };
    _contacts->present(TabInput{search, chosenFor(ContactsTab::contacts), toggle, select});
    _requests->present(TabInput{search, chosenFor(ContactsTab::requests), toggle, select});

    // A selection may be empty, for example right after it is started from the menu, and then
    // there is nothing for the pills to act on.
    const bool pillsShown = selecting && !chosenIds.empty();
    QList<SelectionPill> pills;
    // Wraps a member coroutine in a plain click handler that starts it detached, so its errors go
    // to the state log under one label.
    const auto run = [this](QCoro::Task<> (ContactsScreen::*action)()) {
        return [this, action] { runDetached((this->*action)(), lcState(), "contacts bulk action: "); };
    };
    if (_selectionTab == ContactsTab::requests) {
        pills = {{QStringLiteral("requests-accept"), QStringLiteral("accept"), run(&ContactsScreen::acceptSelected), false},
                 {QStringLiteral("requests-decline"), QStringLiteral("decline"), run(&ContactsScreen::declineSelected), true}};
    } else {
        pills = {{QStringLiteral("contacts-remove"), QStringLiteral("contacts_remove"), run(&ContactsScreen::removeSelected), false},
                 {QStringLiteral("contacts-block"), QStringLiteral("block"), run(&ContactsScreen::blockSelected), true}};
    }
    _pills->update(pillsShown, pills);
    tellShell();
    placeOverlays();
}

// Updates the title on each rebuild but replaces the buttons only when the selection mode flips.
// Otherwise each state change would destroy a button that may be in use, such as the anchor of an
// open menu.
void ContactsScreen::rebuildHeader() {
    const bool selecting = this->selecting();
    if (selecting) {
        const qsizetype n = chosenCount();
        _header->setTitle(trIn(this, selectionTitleKey(_selectionTab, n), {{QStringLiteral("n"), QString::number(n)}}));
    } else {
        _header->setTitle(trIn(this, QStringLiteral("contacts")));
    }
    _header->setWinter(_state.christmas());
    // The add button draws attention only while the account has no contacts, no blocked users and
    // no outgoing entries. Incoming requests do not count here.
    const bool calm = _state.contacts().empty() && _state.blocked().empty() && _state.outgoing().isEmpty();
    if (_headerSelecting == selecting) {
        if (auto *pulse = _header->findChild<AttentionPulse *>())
            pulse->setActive(calm);
        return;
    }
    _headerSelecting = selecting;
    if (selecting) {
        auto *done = new RoundButton(QStringLiteral("check"), trIn(this, QStringLiteral("chats_select_done")), true);
        done->setObjectName(QStringLiteral("contacts-select-done"));
        connect(done, &QAbstractButton::clicked, this, &ContactsScreen::endSelection);
        _header->setLeading(nullptr);
        _header->setActions({done});
        return;
    }
    auto *add = new RoundButton(QStringLiteral("add"), trIn(this, QStringLiteral("add_contact_title")), true);
    add->setObjectName(QStringLiteral("add-contact"));
    connect(add, &QAbstractButton::clicked, this, [this] {
        if (_router)
            _router->push(QStringLiteral("/contacts/add"));
    });
    auto *pulse = new AttentionPulse(add);
    pulse->setActive(calm);
    _header->setLeading(pulse);
    auto *more = new RoundButton(QStringLiteral("more_horiz"), trIn(this, QStringLiteral("more_actions")), false);
    more->setObjectName(QStringLiteral("contacts-menu"));
    connect(more, &QAbstractButton::clicked, this,
            [this, more] { runDetached(menu(more), lcState(), "contacts menu: "); });
    _header->setActions({more});
    for (QWidget *button : {static_cast<QWidget *>(pulse), static_cast<QWidget *>(more)})
        seasonal::capInSeason(button, 8, 5, 7);
}

// Finds the enclosing AppShell by walking up the parents. The routes create this screen without a
// parent, so the rebuild in the constructor finds no shell and the loop simply ends.
void ContactsScreen::tellShell() {
    for (QWidget *up = parentWidget(); up; up = up->parentWidget())
        if (auto *shell = qobject_cast<AppShell *>(up)) {
            shell->setBarHidden(selecting());
            return;
        }
}

// With a height of 800 and a bar inset of 80, the pills take y 652 to 720. The lists keep 96 free
// at the bottom, or 176 during a selection, so their last row can scroll clear of the 68 pixel
// pill bar.
void ContactsScreen::placeOverlays() {
    int barInset = 0;
    for (QWidget *up = parentWidget(); up; up = up->parentWidget())
        if (auto *shell = qobject_cast<AppShell *>(up)) {
            barInset = shell->barInset();
            break;
        }
    const int bottom = height() - barInset;
    _pills->setHomeGeometry(QRect(0, bottom - 68, width(), 68));
    _pills->raise();
    const int inset = barInset + (selecting() ? 96 : 16);
    _contacts->setBottomInset(inset);
    _requests->setBottomInset(inset);
}

void ContactsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Can run many times in the life of the page; the check of the registration keeps it to one
// handler. Placing the overlays here makes up for the constructor, which ran before the shell was
// a parent.
void ContactsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A back request while selecting ends the selection and keeps the page.
    if (!_back.active())
        _back = toolkit::BackDispatcher::of(this).add(
            [this] {
                // Returning false leaves the back request to other handlers when there is no
                // selection to end.
                if (!selecting())
                    return false;
                endSelection();
                return true;
            },
            toolkit::BackDispatcher::page + 1);
    placeOverlays();
}

QCoro::Task<> ContactsScreen::menu(QWidget *anchor) {
    QPointer<ContactsScreen> guard(this);
    const bool requests = _tab == ContactsTab::requests;
    // The select item is offered only if the current tab has entries; help is there either way.
    const bool anything = requests ? !_state.incoming().isEmpty() : !_state.contacts().empty();
    QList<QWidget *> items;
    if (anything) {
        QWidget *select = iconMenuItem(this, QStringLiteral("select"), QStringLiteral("check_circle_outline"),
                                       trIn(this, requests ? QStringLiteral("requests_select") : QStringLiteral("contacts_select")));
        select->setObjectName(QStringLiteral("contacts-menu-select"));
        items.append(select);
        auto *divider = new QWidget;
        divider->setFixedHeight(16);
        items.append(divider);
    }
    QWidget *help = iconMenuItem(this, QStringLiteral("help"), QStringLiteral("help_outline"), trIn(this, QStringLiteral("help")));
    help->setObjectName(QStringLiteral("contacts-menu-help"));
    items.append(help);
    // The lower left corner of the button in this widget's coordinates; mapTo requires the button
    // to be a descendant of the screen.
    const QPoint at = anchor->mapTo(this, QPoint(0, anchor->height()));
    const std::optional<QVariant> chosen = co_await showMenu(this, at, items);
    if (!chosen || !guard)
        co_return;
    // Calls the member function: the menu item with the same name is local to the block above and
    // out of scope here.
    if (chosen->toString() == QLatin1String("select"))
        select(std::nullopt);
    else if (chosen->toString() == QLatin1String("help"))
        co_await openHelp(this, _state);
}

// Asks first, then removes. The entries are copied before the question, so what gets removed is
// what the question spoke of, even if the state changes while the dialog is open.
QCoro::Task<> ContactsScreen::removeSelected() {
    QPointer<ContactsScreen> guard(this);
    const QList<UserInfo> chosen = chosenContacts();
    if (chosen.isEmpty())
        co_return;
    const QString question =
        chosen.size() == 1
            ? trIn(this, QStringLiteral("remove_contact_confirm"), {{QStringLiteral("name"), chosen.first().displayName}})
            : trIn(this, QStringLiteral("contacts_remove_confirm"), {{QStringLiteral("n"), QString::number(chosen.size())}});
    const bool confirmed = co_await confirmDialog(this, question, trIn(this, QStringLiteral("contacts_remove")), true);
    if (!confirmed || !guard)
        co_return;
    // Comes after the confirmation, so cancelling keeps the selection, and before the removal, so
    // the page is back in its normal mode while the requests run.
    endSelection();
    AppState &state = _state;
    // Captures the state and the copied list instead of this, so the loop does not depend on the
    // screen. The function is kept in a local because a lambda coroutine reads its captures from
    // the closure, which must outlive the run.
    const std::function<QCoro::Task<>()> remove = [&state, chosen]() -> QCoro::Task<> {
        // Goes one at a time in list order; an exception stops the loop and leaves the earlier
        // removals done.
        for (const UserInfo &user : chosen)
            co_await state.removeContact(user.id);
    };
    co_await runAction(this, remove);
}

QCoro::Task<> ContactsScreen::blockSelected() {
    QPointer<ContactsScreen> guard(this);
    const QList<UserInfo> chosen = chosenContacts();
    if (chosen.isEmpty())
        co_return;
    const bool one = chosen.size() == 1;
    // Holds both the name and the number, so one set serves the singular and the plural texts of
    // the question and the success message. Taking the first entry relies on the empty check
    // above.
    const l10n::Params params{{QStringLiteral("name"), chosen.first().displayName},
                              {QStringLiteral("n"), QString::number(chosen.size())}};
    const QString question =
        trIn(this, one ? QStringLiteral("block_confirm") : QStringLiteral("contacts_block_confirm"), params);
    const bool confirmed = co_await confirmDialog(this, question, trIn(this, QStringLiteral("block")), true);
    if (!confirmed || !guard)
        co_return;
    endSelection();
    AppState &state = _state;
    const std::function<QCoro::Task<>()> block = [&state, chosen]() -> QCoro::Task<> {
        for (const UserInfo &user : chosen)
            co_await state.blockUser(user.id);
    };
    const QString success = trIn(this, one ? QStringLiteral("blocked_done") : QStringLiteral("contacts_blocked_n"), params);
    co_await runAction(this, block, success);
}

// Accepting needs no question. Nothing is awaited before the selection ends and no member is used
// after the last wait, so no guard is needed.
QCoro::Task<> ContactsScreen::acceptSelected() {
    const QList<ContactRequest> chosen = chosenRequests();
    if (chosen.isEmpty())
        co_return;
    endSelection();
    AppState &state = _state;
    const std::function<QCoro::Task<>()> accept = [&state, chosen]() -> QCoro::Task<> {
        for (const ContactRequest &request : chosen)
            co_await state.acceptRequest(request);
    };
    co_await runAction(this, accept);
}

QCoro::Task<> ContactsScreen::declineSelected() {
    QPointer<ContactsScreen> guard(this);
    const QList<ContactRequest> chosen = chosenRequests();
    if (chosen.isEmpty())
        co_return;
    // A single request is declined straight away; from two on the user is asked. Only that branch
    // waits, so only there can the screen have gone before the selection is ended.
    if (chosen.size() > 1) {
        const QString question =
            trIn(this, QStringLiteral("requests_decline_confirm"), {{QStringLiteral("n"), QString::number(chosen.size())}});
        const bool confirmed = co_await confirmDialog(this, question, trIn(this, QStringLiteral("decline")), true);
        if (!confirmed || !guard)
            co_return;
    }
    endSelection();
    AppState &state = _state;
    const std::function<QCoro::Task<>()> decline = [&state, chosen]() -> QCoro::Task<> {
        for (const ContactRequest &request : chosen)
            co_await state.declineRequest(request);
    };
    co_await runAction(this, decline);
}
