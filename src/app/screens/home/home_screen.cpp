/*
 * Picks one of five layouts for the home screen and replaces the content only when the pick
 * changes. State changes and resizes both lead to the same rebuild, which names the wanted layout,
 * compares it with the current one and mostly has nothing to do. A real change saves the draft of
 * the composer, deletes the old content, builds the new one and hands the draft over, in that
 * order. The free functions supply the right-hand pages and read a conversation id from text.
 */
#include "screens/home/home_screen.h"

#include "l10n/l10n.h"
#include "screens/chat/chat_view.h"
#include "screens/chat/composer.h"
#include "screens/help/assistant_view.h"
#include "screens/home/chat_state.h"
#include "screens/home/conversation_list_pane.h"
#include "screens/home/locked_chats_screen.h"
#include "seasonal/winter_elements.h"
#include "seasonal/winter_look.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/app_shell.h"
#include "widgets/avatar.h"
#include "widgets/text_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

std::optional<qint64> conversationIdParam(const QString &text) {
    bool ok = false;
    const qint64 id = text.toLongLong(&ok, 10);
    // The number parser also accepts a sign and spaces around the number, so the digit check
    // refuses "-5", "+5" and " 5" while "42" passes. A number too large for 64 bits clears ok and
    // gives none.
    if (!ok || text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    return id;
}

QWidget *conversationPlaceholder(AppState &state, qint64 conversationId, bool embedded) {
    // The flag is turned round: an embedded chat, beside the list, passes false, and one that
    // fills the screen passes true.
    return new ChatView(state, conversationId, !embedded);
}

// Over the winter scene in the season, the text on a winter chip instead of its own pill.
QWidget *selectConversationPlaceholder() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("select-conversation"));
    auto *column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(new QuorinArt(180, false), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *text = plainTextLabel(l10n::tr(page->locale(), QStringLiteral("select_conversation")), TextStyle::labelLarge,
                                ColorRole::onSurfaceVariant);
    text->setObjectName(QStringLiteral("select-conversation-text"));
    text->setWordWrap(false);
    auto *chip = new seasonal::WinterChip(false, text);
    column->addWidget(chip, 0, Qt::AlignHCenter);
    column->addStretch();
    auto *backdrop = new seasonal::WinterBackdrop(false, page);
    // The widgets are captured as pointer copies because the function is also called after this
    // one has returned. In winter the label drops its own margins and background, since the chip
    // draws them; otherwise it gets both back as a rounded pill.
    const auto apply = [backdrop, chip, text](bool winter) {
        backdrop->setOn(winter);
        chip->setOn(winter);
        text->setContentsMargins(winter ? QMargins() : QMargins(16, 8, 16, 8));
        text->setStyleSheet(winter ? QString()
                                   : QStringLiteral("background: %1; border-radius: 16px;")
                                         .arg(Theme::current().color(ColorRole::surfaceContainerHigh).name()));
    };
    // Sets the look for the present; the watch below receives the same function, so later switches
    // style the page in the same way.
    apply(seasonal::winterOn(backdrop));
    new seasonal::WinterWatch(backdrop, apply);
    return backdrop;
}

HomeScreen::HomeScreen(AppState &state, toolkit::Router *router, std::optional<qint64> conversationId, bool assistant,
                       QWidget *parent)
    : QWidget(parent), _state(state), _router(router), _conversationId(conversationId), _assistant(assistant) {
    setObjectName(QStringLiteral("home-screen"));
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    connect(&state, &AppState::changed, this, &HomeScreen::rebuild);
    rebuild();
}

void HomeScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    rebuild();
}

void HomeScreen::rebuild() {
    // The size is that of the whole window, since this widget may cover only a part of it.
    const QSize size = window()->size();
    QString shape;
    // The order decides. A locked conversation comes first, so no window size shows it in the
    // plain chat view. The split comes before the assistant and the conversation because its right
    // side can hold either. An unlocked conversation 7 gives "split" in a window that fits two
    // columns and "conversation" in a smaller one.
    if (_conversationId && chats::isLocked(_state, *_conversationId))
        shape = QStringLiteral("locked");
    else if (splitLayout(size))
        shape = QStringLiteral("split");
    else if (_assistant)
        shape = QStringLiteral("assistant");
    else if (_conversationId)
        shape = QStringLiteral("conversation");
    else
        shape = QStringLiteral("list");
    // Dragging the window edge sends many resizes; staying in the same layout keeps the widgets,
    // with their scroll position and focus.
    if (shape == _shape)
        return;
    // Stored before the new content is built, so a rebuild that arrives during the building finds
    // an equal shape and returns.
    _shape = shape;
    // The conversation crosses into the new layout with what the user was writing.
    std::optional<Composer::Draft> draft;
    // The draft is copied out now because the composer is deleted with the old content. A layout
    // without a composer leaves it empty.
    if (_content)
        if (const Composer *composer = _content->findChild<Composer *>())
            draft = composer->draft();
    // Deleting a widget also removes it from its parent's layout, so the new content does not end
    // up beside the old.
    delete _content;
    if (shape == QLatin1String("locked")) {
        _content = new LockedChatsScreen(_state, _router, _conversationId);
    } else if (shape == QLatin1String("split")) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        auto *pane = new ConversationListPane(_state, _router, _conversationId);
        pane->setFixedWidth(splitListWidth);
        line->addWidget(pane);
        line->addWidget(verticalDivider());
        // The assistant wins over a conversation when both are set, as it does in the
        // single-column layouts.
        QWidget *right = _assistant         ? new AssistantView(_state, _router, false)
                         : _conversationId ? conversationPlaceholder(_state, *_conversationId, true)
                                           : selectConversationPlaceholder();
        line->addWidget(right, 1);
        _content = new AppShell(_state, _router, ShellSection::chats, row);
    } else if (shape == QLatin1String("assistant")) {
        _content = new AssistantView(_state, _router, true);
    } else if (shape == QLatin1String("conversation")) {
        _content = conversationPlaceholder(_state, *_conversationId, false);
    } else {
        _content = new AppShell(_state, _router, ShellSection::chats, new ConversationListPane(_state, _router, {}));
    }
    layout()->addWidget(_content);
    // Going from "conversation" to "split" makes a second chat view with an empty composer, which
    // takes over the unsent draft here.
    if (draft)
        if (Composer *composer = _content->findChild<Composer *>())
            composer->restoreDraft(*draft);
}
