#include "screens/chat/chat_view.h"

#include "api/detached.h"
#include "calls/ui/group_call_entry.h"
#include "l10n/l10n.h"
#include "screens/auth/form_parts.h"
#include "screens/chat/chat_bars.h"
#include "screens/chat/chat_encryption.h"
#include "screens/chat/chat_facts.h"
#include "screens/chat/chat_header.h"
#include "screens/profile/profile_page.h"
#include "screens/chat/chat_look.h"
#include "screens/chat/chat_menu.h"
#include "screens/chat/chat_search_bar.h"
#include "screens/chat/chat_season.h"
#include "screens/chat/composer.h"
#include "screens/chat/list/message_list_view.h"
#include "screens/encryption/contact_verification_page.h"
#include "screens/home/chat_privacy_actions.h"
#include "seasonal/season_cap.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "state/device_settings.h"
#include "toolkit/router_view.h"
#include "toolkit/tab_order.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/chat_list_parts.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Gives the kind of bottom part as text, which refreshConversation stores in _bottom.
QString bottomName(ChatBottom bottom) {
    switch (bottom) {
    case ChatBottom::readOnly: return QStringLiteral("read-only");
    case ChatBottom::blocked: return QStringLiteral("blocked");
    case ChatBottom::blockedByThem: return QStringLiteral("blocked-by-them");
    case ChatBottom::restricted: return QStringLiteral("restricted");
    case ChatBottom::notContact: return QStringLiteral("not-contact");
    case ChatBottom::composer: return QStringLiteral("composer");
    }
    return {};
}

// A bare header: the back button of a standalone screen only.
QWidget *emptyHeader(bool standalone, const std::function<void()> &back) {
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("chat-header"));
    header->setFixedHeight(60);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 8, 8, 8);
    if (standalone) {
        auto *button = new RoundButton(QStringLiteral("arrow_back"), l10n::tr(header->locale(), QStringLiteral("close")), false);
        button->setObjectName(QStringLiteral("chat-back"));
        QObject::connect(button, &QAbstractButton::clicked, header, back);
        row->addWidget(button);
    }
    row->addStretch();
    return header;
}

// A place in a column for parts that are made anew as the conversation
// changes. It is a widget of its own, made with the column, so that a screen
// reader meets its parts where they are seen, not where they were made last.
QVBoxLayout *slotIn(QVBoxLayout *column) {
    auto *box = new QWidget;
    auto *slot = new QVBoxLayout(box);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    column->addWidget(box);
    return slot;
}

}  // namespace

ChatView::ChatView(AppState &state, qint64 conversationId, bool standalone, QWidget *parent)
    : QWidget(parent), _state(state), _conversationId(conversationId), _standalone(standalone) {
    setObjectName(QStringLiteral("conversation-%1").arg(conversationId));
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    connect(&state, &AppState::changed, this, &ChatView::refresh);
    refresh();
    // Registered as a drop target last, once the content exists; the destructor takes it out
    // again, so no dead view stays in the list.
    FileDrop::instance().add(this);
}

ChatView::~ChatView() { FileDrop::instance().remove(this); }

// Walks up the parents to the nearest RouterView, so the answer depends on where the view sits
// now. It is null outside any router, and callers have to allow for that.
toolkit::Router *ChatView::router() const {
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *view = qobject_cast<toolkit::RouterView *>(w))
            return view->router();
    return nullptr;
}

// Without a router around the view, this does nothing.
void ChatView::goTo(const QString &path) {
    if (toolkit::Router *to = router())
        to->go(path);
}

// Returns to the list that holds the conversation. The lock is asked first, so one that is both
// locked and archived goes back to "/locked".
void ChatView::goBack() {
    if (_state.isLocked(_conversationId))
        goTo(QStringLiteral("/locked"));
    else if (_state.isArchived(_conversationId))
        goTo(QStringLiteral("/archived"));
    else
        goTo(QStringLiteral("/"));
}

// Chooses the shape from the state: with facts it is "gate" if sealed, else "chat"; without facts
// it is "loading" during a sync, else "unavailable". A conversation that arrives during the first
// sync thus goes from "loading" to "chat". An unchanged shape keeps its widgets, so ordinary
// changes do not disturb the list or the composer.
void ChatView::refresh() {
    QString shape;
    if (chatFacts(_state, _conversationId))
        shape = _state.isSealed(_conversationId) ? QStringLiteral("gate") : QStringLiteral("chat");
    else
        shape = _state.syncing() ? QStringLiteral("loading") : QStringLiteral("unavailable");
    if (shape != _shape)
        buildShape(shape);
    if (_shape == QLatin1String("chat"))
        refreshConversation();
    scheduleAfterFrame();
}

// Throws away the old content and builds the new. Deleting it destroys its child widgets too, so
// the pointers to them are cleared before anything can use them, and other methods take null to
// mean that no conversation is built.
void ChatView::buildShape(const QString &shape) {
    _shape = shape;
    delete _content;
    _content = nullptr;
    _searchBar = nullptr;
    _composer = nullptr;
    _list = nullptr;
    _body = nullptr;
    // Empty signatures make the next refreshConversation build the header, banners and bottom bar
    // for the new content.
    _headerSignature.clear();
    _bannersSignature.clear();
    _bottomSignature.clear();
    _bottom.clear();
    _search.close();
    if (shape == QLatin1String("chat")) {
        // The fresh composer should get the focus as if the conversation had just been opened.
        _openedFocusDue = true;
        buildConversation();
        return;
    }
    _content = new QWidget(this);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    const QLocale here = locale();
    const auto back = [this] { goTo(QStringLiteral("/")); };
    if (shape == QLatin1String("gate")) {
        _content->setObjectName(QStringLiteral("chat-locked-gate"));
        column->addWidget(emptyHeader(_standalone, back));
        column->addStretch();
        auto *title = plainTextLabel(l10n::tr(here, QStringLiteral("locked_chats")), TextStyle::titleLarge,
                                     ColorRole::onSurface);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        column->addSpacing(16);
        auto *unlock = new KitButton(l10n::tr(here, QStringLiteral("unlock")), KitButton::Style::filled, _content);
        unlock->setObjectName(QStringLiteral("gate-unlock"));
        // Unlocking runs detached. The gate is not removed here; it goes when a change of the
        // state leads refresh to another shape.
        connect(unlock, &QAbstractButton::clicked, this,
                [this] { _state.detach(openLockedChats(this, _state), "chat view: "); });
        column->addWidget(unlock, 0, Qt::AlignHCenter);
    } else {
        _content->setObjectName(QStringLiteral("chat-") + shape);
        column->addWidget(emptyHeader(_standalone, back));
        column->addStretch();
        if (shape == QLatin1String("loading")) {
            column->addWidget(new ProgressRing(Theme::current().color(ColorRole::primary)), 0, Qt::AlignCenter);
        } else {
            // As a screen of its own the conversation is reported as unavailable; otherwise the
            // text invites the user to select one.
            const QString key = _standalone ? QStringLiteral("chat_unavailable") : QStringLiteral("select_conversation");
            auto *text = plainTextLabel(l10n::tr(here, key), TextStyle::bodyLarge, ColorRole::onSurfaceVariant);
            text->setObjectName(QStringLiteral("chat-unavailable-text"));
            text->setAlignment(Qt::AlignCenter);
            column->addWidget(text);
        }
    }
    column->addStretch();
    layout()->addWidget(_content);
}

// Builds the parts that last as long as the shape: search bar, list, composer and backdrop. The
// header, banners and bottom bar are left out, as refreshConversation puts them into the slots
// made here. It must therefore run first.
void ChatView::buildConversation() {
    const std::optional<ChatFacts> chat = chatFacts(_state, _conversationId);
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("chat-screen"));
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _headerSlot = slotIn(column);
    _searchBar = new ChatSearchBar(_state.device().privateKeyboard());
    _searchBar->hide();
    _headerSlot->addWidget(_searchBar);
    connect(_searchBar, &ChatSearchBar::closeRequested, this, &ChatView::closeSearch);
    connect(_searchBar, &ChatSearchBar::textEdited, this, &ChatView::runSearch);
    connect(_searchBar, &ChatSearchBar::stepRequested, this, &ChatView::stepHit);

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    // A group call running without me shows above everything else of the conversation.
    if (chat && chat->conversation.isGroup())
        bodyColumn->addWidget(new GroupCallBanner(_state, chat->conversation));
    _bannerSlot = slotIn(bodyColumn);
    _list = new MessageListView(_state, _conversationId);
    _list->setObjectName(QStringLiteral("chat-list"));
    bodyColumn->addWidget(_list, 1);
    // The list owns the layer as its parent, so no pointer is kept and both go together.
    new ChatSeasonLayer(_state, _conversationId, chat->system, _list);
    // Entering or leaving a jump window decides whether the conversation may be marked as read, so
    // afterFrame has to look again.
    connect(_list, &MessageListView::jumpWindowChanged, this, &ChatView::scheduleAfterFrame);
    _bottomSlot = slotIn(bodyColumn);
    _composer = new Composer(_state, _conversationId);
    // Hidden until refreshConversation knows whether writing is possible.
    _composer->hide();
    _bottomSlot->addWidget(_composer);
    seasonal::capInSeason(_composer, 71, 6.5, 18);
    // The facts are read at the tap, since members may have changed since the list was built. A
    // user who is no longer a member opens nothing.
    connect(_list, &MessageListView::keyChangeTapped, this, [this](qint64 userId) {
        const std::optional<ChatFacts> facts = chatFacts(_state, _conversationId);
        if (!facts)
            return;
        for (const Member &member : facts->conversation.members)
            if (member.userId == userId) {
                _state.detach(openContactVerification(this, _state, userId, member.displayName), "chat view: ");
                return;
            }
    });
    // The list sends only the id, and a message that can no longer be found is not replied to.
    connect(_list, &MessageListView::replyRequested, this, [this](qint64 messageId) {
        if (const std::optional<Message> message = _state.findMessage(_conversationId, messageId))
            startReply(*message);
    });
    connect(_composer, &Composer::attachRequested, this, [this] { _state.detach(attach(), "chat view: attach: "); });
    connect(_composer, &Composer::photoRequested, this, [this] { _state.detach(takePhoto(), "chat view: photo: "); });
    connect(_composer, &Composer::pasteRequested, this, [this] { _state.detach(paste(), "chat view: paste: "); });
    connect(_list, &MessageListView::actionsRequested, this,
            [this](qint64 messageId) { withMessage(messageId, &ChatView::showActions); });
    connect(_list, &MessageListView::swipeTriggered, this, [this](qint64 messageId, SwipeAction action) {
        if (const std::optional<Message> message = _state.findMessage(_conversationId, messageId))
            runDetached(onSwipe(*message, action), lcState(), "swipe: ");
    });
    connect(_list, &MessageListView::alertActionsRequested, this,
            [this](qint64 messageId) { withMessage(messageId, &ChatView::showAlertActions); });

    // The nesting matters: the text scale wraps the body, so the banners, list and composer find
    // it among their parents, and the backdrop wraps both to paint behind them. The header stays
    // outside and keeps its own text size. System conversations get no wallpaper.
    auto *scaled = new ChatTextScale(&_state, body);
    auto *backdrop = new ChatBackdrop(_state, !chat->system, scaled);
    _body = backdrop;
    connect(backdrop, &ChatBackdrop::wallpaperChanged, _list, &MessageListView::refreshBackdrop);
    column->addWidget(backdrop, 1);
    layout()->addWidget(_content);
}

// Brings the changeable parts up to date. It relies on refresh having just found the facts,
// because it uses them unchecked. Each part has a signature made from what it shows: if equal, the
// widget stays; if not, it is deleted and made again. Anything a part displays must therefore be
// in its signature, or it would go stale.
void ChatView::refreshConversation() {
    const std::optional<ChatFacts> chat = chatFacts(_state, _conversationId);
    const QLocale here = locale();

    const QString headerSignature = ChatHeader::signature(_state, *chat, here);
    const bool headerChanged = headerSignature != _headerSignature;
    if (headerChanged) {
        _headerSignature = headerSignature;
        delete _header;
        auto *header = new ChatHeader(_state, *chat, _standalone);
        connect(header, &ChatHeader::backRequested, this, &ChatView::goBack);
        connect(header, &ChatHeader::groupInfoRequested, this, [this] {
            if (toolkit::Router *to = router())
                to->push(QStringLiteral("/c/%1/info").arg(_conversationId));
        });
        connect(header, &ChatHeader::profileRequested, this, [this](qint64 userId) {
            _state.detach(showUserProfile(this, _state, router(), userId, true), "chat view: ");
        });
        // The facts are copied into the handler, as the local ones end with this call while the
        // header lives on.
        connect(header, &ChatHeader::encryptionRequested, this, [this, facts = *chat] {
            _state.detach(showChatEncryption(this, _state, facts), "chat view: ");
        });
        connect(header, &ChatHeader::menuRequested, this, [this, system = chat->system](QWidget *anchor) {
            ChatMenuHooks hooks{[this] { startSearch(); }, [this] { goTo(QStringLiteral("/")); }};
            _state.detach(showChatMenu(this, _state, _conversationId, system, anchor, hooks), "chat view: ");
        });
        // At index 0 the header comes before the search bar, which stays in the slot when the
        // header is replaced.
        _headerSlot->insertWidget(0, header);
        // A header remade during a search must not appear beside the search bar.
        header->setVisible(!_search.searching());
        _header = header;
    }

    const QString bannersSignature = chatBannersSignature(_state, *chat);
    const bool bannersChanged = bannersSignature != _bannersSignature;
    if (bannersChanged) {
        _bannersSignature = bannersSignature;
        delete _banners;
        _banners = chatBanners(_state, *chat);
        _bannerSlot->addWidget(_banners);
        // The text scale was set up before these widgets existed, so their texts are sized
        // separately.
        ChatTextScale::applyTo(_banners);
    }

    const ChatBottom bottom = chooseChatBottom(chatBottomFacts(_state, *chat));
    const QString bottomSignature = chatBottomSignature(_state, *chat, bottom);
    const bool bottomChanged = bottomSignature != _bottomSignature;
    if (bottomChanged) {
        _bottomSignature = bottomSignature;
        _bottom = bottomName(bottom);
        delete _bottomBar;
        _bottomBar = chatBottomBar(_state, *chat, bottom);
        // Some kinds of bottom may have no bar.
        if (_bottomBar) {
            _bottomSlot->addWidget(_bottomBar);
            ChatTextScale::applyTo(_bottomBar);
        }
        // The composer is only hidden, never remade here, so the same one returns when writing is
        // possible again.
        _composer->setVisible(bottom == ChatBottom::composer);
    }
    // Parts made anew join the end of the focus chain: Tab goes through the screen as it is seen.
    if (headerChanged || bannersChanged || bottomChanged)
        toolkit::orderTabs({_header, _searchBar, _banners, _list, _bottomBar, _composer});
}

// Coming back into view counts as opening, so the composer may take the focus again.
void ChatView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _openedFocusDue = true;
    scheduleAfterFrame();
}

// Several requests before the event loop runs make one call: a refresh followed by a show event
// leads to a single afterFrame. The timer is tied to this view and does not fire after its
// destruction.
void ChatView::scheduleAfterFrame() {
    if (_afterFrameDue)
        return;
    _afterFrameDue = true;
    QTimer::singleShot(0, this, &ChatView::afterFrame);
}

// Does what needs a built and visible conversation. A hidden view returns before touching the
// pending search, jump or focus, so they remain for the run that showEvent schedules.
void ChatView::afterFrame() {
    // Cleared before the early return, or no later run could be scheduled.
    _afterFrameDue = false;
    if (_shape != QLatin1String("chat") || !isVisible())
        return;
    // An opened conversation is ready for writing; later changes leave the keyboard where the user put it.
    const bool opened = std::exchange(_openedFocusDue, false);
    // A requested search goes before the composer, so the two do not compete for the focus.
    if (_state.takeChatSearch(_conversationId))
        startSearch();
    else if (opened && _composer && _composer->isVisible())
        _composer->focusField();
    // A jump leaves the conversation unread for now, and so does an open jump window. Only without
    // either is it marked as read.
    if (const std::optional<qint64> jump = _state.takeMessageJump(_conversationId))
        focusMessage(*jump);
    else if (!_list->hasJumpWindow())
        _state.detach(_state.markRead(_conversationId), "chat view: read: ");
}

void ChatView::focusMessage(qint64 messageId) {
    if (_list)
        _list->focusMessage(messageId);
}

void ChatView::showLatest() {
    if (_list)
        _list->showLatest();
}

void ChatView::toEnd() {
    if (_list)
        _list->toEnd();
}

// Swaps the header for the search bar and hooks into the back action. It needs the conversation
// shape, so without a search bar it returns at once.
void ChatView::startSearch() {
    if (!_searchBar)
        return;
    _search.start();
    // The list gets the field's present text, which may be empty; an empty query still differs
    // from none, which closeSearch sets.
    _list->setSearchQuery(_searchBar->field()->text());
    if (_header)
        _header->hide();
    _searchBar->show();
    // The call above makes the widget visible; this overload fills in the counter and arrows.
    _searchBar->show(_search);
    // The back action now closes the search instead of leaving the screen. The registration is
    // held in _searchBack until closeSearch gives it up.
    _searchBack = toolkit::BackDispatcher::of(this).add(
        [this] {
            closeSearch();
            return true;
        },
        toolkit::BackDispatcher::overlay - 1);
    // The focus waits for the next turn of the event loop. By then the search may be closed, the
    // view hidden or the shape changed, so all three are checked again.
    QTimer::singleShot(0, this, [this] {
        if (_searchBar && _search.searching() && isVisible())
            _searchBar->field()->setFocus();
    });
}

// Searches the messages the state holds at this moment and brings the first hit into view. The bar
// is updated even without hits, so that it can show "0/0", and the list then stays where it is.
void ChatView::runSearch(const QString &text) {
    const std::optional<qint64> first = _search.run(_state.messages(_conversationId), text, _state.clock().now());
    _searchBar->show(_search);
    _list->setSearchQuery(text);
    if (first)
        focusMessage(*first);
}

// At either end the step gives no hit, and neither the counter nor the list moves.
void ChatView::stepHit(int delta) {
    const std::optional<qint64> hit = _search.step(delta);
    _searchBar->show(_search);
    if (hit)
        focusMessage(*hit);
}

// Undoes startSearch and returns to the latest messages. The checks let it run in any shape.
void ChatView::closeSearch() {
    _searchBack.reset();
    _search.close();
    if (_searchBar) {
        // Clearing from code does not emit textEdited, so runSearch is not started again by the
        // closing.
        _searchBar->field()->clear();
        _searchBar->hide();
        // Resets the counter and arrows of the hidden bar for its next use; it does not bring the
        // bar back.
        _searchBar->show(_search);
    }
    if (_header)
        _header->show();
    // No query at all ends the search display in the list, where an empty text would still count
    // as a search.
    if (_list)
        _list->setSearchQuery(std::nullopt);
    showLatest();
}
