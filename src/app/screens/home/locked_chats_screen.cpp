/*
 * Builds the pages of the locked and the archived conversations. LockedChatsScreen picks one of
 * four shapes from the lock state, the window's size and the requested conversation, and swaps its
 * single content widget when the shape or the rail changes; LockedChatsPane is the list in two of
 * those shapes. ArchivedChatsScreen instead keeps its list view and feeds it new entries. Both
 * screens call rebuild() at the end of their constructor, once the layout it fills exists, and
 * again on AppState::changed.
 */
#include "screens/home/locked_chats_screen.h"

#include "l10n/l10n.h"
#include "api/detached.h"
#include "screens/home/chat_page_bar.h"
#include "screens/home/chat_privacy_actions.h"
#include "screens/home/chat_text.h"
#include "screens/home/chat_item_model.h"
#include "screens/home/chat_list_view.h"
#include "screens/home/chat_state.h"
#include "screens/home/e2ee_footer.h"
#include "screens/home/home_screen.h"
#include "screens/home/locked_gate.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "state/app_state_logging.h"
#include "widgets/app_shell.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {


// The back action of the list pages: to the conversation list.
std::function<void()> backHome(toolkit::Router *router) {
    // The action may be called after the router is gone, so it holds a guarded pointer and then
    // does nothing.
    return [guard = QPointer<toolkit::Router>(router)] {
        if (guard)
            guard->go(QStringLiteral("/"));
    };
}

QLabel *note(const QString &text) {
    auto *label = plainTextLabel(text, TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(24, 24, 24, 24);
    return label;
}

QCoro::Task<> lockedChatsMenu(QWidget *pane, AppState &state, QWidget *anchor) {
    // The pane can be destroyed while the menu is open, and the coroutine goes on after that, so
    // the guard is checked before the pane is used again.
    QPointer<QWidget> guard(pane);
    QWidget *code = iconMenuItem(pane, QStringLiteral("code"), QStringLiteral("pin"),
                                 trIn(pane, QStringLiteral("lock_code_change")));
    code->setObjectName(QStringLiteral("menu-code"));
    const QList<QWidget *> items{code};
    // The menu opens at the button's lower left corner, in the pane's coordinates: a button 40
    // high at (300, 8) gives (300, 48).
    const std::optional<QVariant> chosen = co_await showMenu(pane, anchor->mapTo(pane, QPoint(0, anchor->height())), items);
    if (chosen && guard && chosen->toString() == QLatin1String("code"))
        co_await changeLockCode(pane, state);
}

}  // namespace

LockedChatsPane::LockedChatsPane(AppState &state, toolkit::Router *router, std::optional<qint64> openId, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("locked-pane"));
    const bool rail = railLayout(window()->size());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget *bar = chatPageBar(this, trIn(this, QStringLiteral("locked_chats")), rail ? nullptr : backHome(router), rail);
    // The menu of the locked chats: changing the secret code.
    auto *menu = new QToolButton(bar);
    menu->setObjectName(QStringLiteral("locked-menu"));
    menu->setAutoRaise(true);
    menu->setIcon(toolkit::icon(QStringLiteral("more_vert"), Theme::current().color(ColorRole::onSurface)));
    menu->setToolTip(trIn(this, QStringLiteral("more_actions")));
    menu->setAccessibleName(menu->toolTip());
    connect(menu, &QToolButton::clicked, this, [this, menu, &state] {
        runDetached(lockedChatsMenu(this, state, menu), lcState(), "locked chats menu: ");
    });
    bar->layout()->addWidget(menu);
    column->addWidget(bar);
    QList<Conversation> locked;
    for (const Conversation &conversation : state.sortedConversations())
        if (chats::isLocked(state, conversation.id))
            locked.append(conversation);
    // A pinned footer stands below the list or the empty note alike. One that is not pinned is
    // added only under a list, so an empty pane then has no footer.
    const bool pinned = pinFooter(this);
    if (locked.isEmpty()) {
        auto *empty = note(trIn(this, QStringLiteral("locked_chats_empty")));
        column->addWidget(empty, 1);
    } else {
        auto *model = new ChatItemModel(this);
        QList<ChatListEntry> entries = tileEntries(locked);
        // The note is a row of the list itself, appended last so that it scrolls with the tiles.
        // It uses the searchLimited kind for its text and has its own key.
        ChatListEntry footer;
        footer.item = {ChatItemKind::searchLimited, QStringLiteral("locked-footer")};
        footer.text = trIn(this, QStringLiteral("locked_chats_footer"));
        entries.append(footer);
        model->setEntries(entries, tileSource(state, locale(), openId));
        auto *view = makeChatListView(model, this, &state);
        view->setObjectName(QStringLiteral("locked-list"));
        view->setAccessibleName(trIn(this, QStringLiteral("locked_chats")));
        connectTileActions(view, model, state, router);
        column->addWidget(view, 1);
        if (!pinned)
            column->addWidget(new E2EEFooter(state, false, this));
    }
    if (pinned)
        column->addWidget(new E2EEFooter(state, true, this));
}

// The conversation id is set here and stays the same for the screen's life; later only the locks
// and the window's size change the shape.
LockedChatsScreen::LockedChatsScreen(AppState &state, toolkit::Router *router, std::optional<qint64> conversationId,
                                     QWidget *parent)
    : QWidget(parent), _state(state), _router(router), _conversationId(conversationId) {
    setObjectName(QStringLiteral("locked-chats-screen"));
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    connect(&state, &AppState::changed, this, &LockedChatsScreen::rebuild);
    rebuild();
}

// Until the screen has a parent, window() is the screen itself, so the size measured in the
// constructor need not be the real window's. Each resize measures again, which costs little while
// the key stays the same.
void LockedChatsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    rebuild();
}

void LockedChatsScreen::rebuild() {
    const QSize size = window()->size();
    const bool open = chats::locksOpen(_state);
    // The order of the tests matters: closed locks give "gate" whatever the size and the id, and a
    // wide window gives "split" with or without a conversation. Only a narrow window with open
    // locks is decided by the id.
    const QString shape = !open                ? QStringLiteral("gate")
                          : splitLayout(size)  ? QStringLiteral("split")
                          : !_conversationId   ? QStringLiteral("pane")
                                               : QStringLiteral("conversation");
    // The rail is part of the comparison because it changes the content without changing the
    // shape: "pane" and "pane|rail" differ in their shell. The suffix is kept apart in a dynamic
    // property so that shape() returns the bare name. On the first call both stored parts are
    // empty, so no key matches and the content is built.
    const QString key = shape + (railLayout(size) ? QStringLiteral("|rail") : QString());
    if (key == _shape + property("rail").toString())
        return;
    // Stored before the content is built, so that a nested call with the same result returns early
    // instead of deleting a half-built page.
    _shape = shape;
    setProperty("rail", railLayout(size) ? QStringLiteral("|rail") : QString());
    // The old content is destroyed, not hidden: when the locks close, the list and the
    // conversation are gone before the gate is put up. Deleting a widget also takes it out of the
    // layout.
    delete _content;
    const bool rail = railLayout(size);
    if (shape == QLatin1String("gate")) {
        // Beside the rail the gate needs no way back; without it the gate fills the screen and its
        // bar leads to the conversation list.
        auto *gate = new LockedGate(_state, _router, trIn(this, QStringLiteral("locked_chats")), rail ? nullptr : backHome(_router));
        _content = rail ? new AppShell(_state, _router, ShellSection::locked, gate) : static_cast<QWidget *>(gate);
    } else if (shape == QLatin1String("split")) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        auto *pane = new LockedChatsPane(_state, _router, _conversationId);
        pane->setFixedWidth(splitListWidth);
        line->addWidget(pane);
        line->addWidget(verticalDivider());
        // The pane has a fixed width and the right side has stretch 1, so the conversation or the
        // placeholder takes all the width that is left.
        if (_conversationId) {
            line->addWidget(conversationPlaceholder(_state, *_conversationId, true), 1);
        } else {
            auto *placeholder = new QWidget;
            auto *column = new QVBoxLayout(placeholder);
            column->addStretch();
            auto *icon = new QLabel(placeholder);
            icon->setPixmap(toolkit::icon(QStringLiteral("lock_open"), Theme::current().color(ColorRole::primary), 72)
                                .pixmap(72, 72));
            column->addWidget(icon, 0, Qt::AlignHCenter);
            column->addSpacing(16);
            auto *text = plainTextLabel(trIn(this, QStringLiteral("select_conversation")), TextStyle::titleMedium,
                                        ColorRole::onSurface);
            text->setAlignment(Qt::AlignCenter);
            column->addWidget(text);
            column->addStretch();
            line->addWidget(placeholder, 1);
        }
        // The split view is put into the shell without asking for the rail, unlike the gate and
        // the pane.
        _content = new AppShell(_state, _router, ShellSection::locked, row);
    } else if (shape == QLatin1String("pane")) {
        auto *pane = new LockedChatsPane(_state, _router, std::nullopt);
        _content = rail ? new AppShell(_state, _router, ShellSection::locked, pane) : static_cast<QWidget *>(pane);
    } else {
        // The id can be dereferenced here: a narrow window without one has already become "pane".
        _content = conversationPlaceholder(_state, *_conversationId, false);
    }
    layout()->addWidget(_content);
}

ArchivedChatsScreen::ArchivedChatsScreen(AppState &state, toolkit::Router *router, QWidget *parent)
    : QWidget(parent), _state(state), _router(router) {
    setObjectName(QStringLiteral("archived-chats-screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(chatPageBar(this, trIn(this, QStringLiteral("archived_chats")), backHome(router), false));
    connect(&state, &AppState::changed, this, &ArchivedChatsScreen::rebuild);
    rebuild();
}

// Runs on each state change. A list that still has conversations keeps its view and model and only
// gets new entries; the body is replaced when the list appears or when nothing is archived.
void ArchivedChatsScreen::rebuild() {
    QList<Conversation> archived;
    for (const Conversation &conversation : _state.sortedConversations())
        if (_state.isArchived(conversation.id))
            archived.append(conversation);
    // The model tells the two kinds of body apart, as the empty note has none. When the last
    // conversation leaves, the list gives way to the note; when one comes back, the note has no
    // model and a new list is built.
    const auto *existing = _body ? _body->findChild<ChatItemModel *>() : nullptr;
    if (archived.isEmpty() || !existing) {
        delete _body;
        if (archived.isEmpty()) {
            _body = note(trIn(this, QStringLiteral("archived_chats_empty")));
            _body->setObjectName(QStringLiteral("archived-empty"));
            static_cast<QLabel *>(_body)->setAlignment(Qt::AlignCenter);
            layout()->addWidget(_body);
            // QLayout::addWidget() takes no stretch, so it is set afterwards through the box
            // layout.
            static_cast<QVBoxLayout *>(layout())->setStretchFactor(_body, 1);
            return;
        }
        auto *model = new ChatItemModel;
        auto *view = makeChatListView(model, this, &_state);
        // The view becomes the model's parent so that findChild() on the body finds the model and
        // deleting the body deletes both.
        model->setParent(view);
        view->setObjectName(QStringLiteral("archived-list"));
        view->setAccessibleName(trIn(this, QStringLiteral("archived_chats")));
        connectTileActions(view, model, _state, _router);
        _body = view;
        layout()->addWidget(_body);
        static_cast<QVBoxLayout *>(layout())->setStretchFactor(_body, 1);
    }
    // Looked up again because the body may have just been created, in which case the earlier
    // search found nothing.
    auto *model = _body->findChild<ChatItemModel *>();
    QList<ChatListEntry> entries = tileEntries(archived);
    const auto &privacy = _state.privacy();
    // Missing privacy settings and an unset value both count as true; only an explicit false picks
    // the "off" text.
    const bool keep = !privacy || privacy->keepArchived().value_or(true);
    ChatListEntry footer;
    footer.item = {ChatItemKind::searchLimited, QStringLiteral("archived-footer")};
    footer.text = trIn(this, keep ? QStringLiteral("archived_chats_footer") : QStringLiteral("archived_chats_footer_off"));
    entries.append(footer);
    model->setEntries(entries, tileSource(_state, locale(), std::nullopt));
}
