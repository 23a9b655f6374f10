/*
 * Shows the favourite conversations as a page and lets the user add and remove them. A click does
 * not touch the rows: it starts a detached coroutine that calls setFavorite on the state, and the
 * rows are made again when the state signals a change. Each such pass throws the whole column
 * away, so nothing worth keeping may live in a row. Opening the page waits on the overlay host
 * until it closes, while adding runs a picker first and turns the chosen index back into a
 * conversation id.
 */
#include "screens/home/favorites_screen.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/home/chat_text.h"
#include "state/app_state_logging.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/avatar.h"
#include "widgets/common.h"
#include "widgets/level_tag.h"
#include "widgets/pick_choice.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {


QCoro::Task<> removeFavorite(QWidget *context, AppState &state, qint64 id) {
    // The function object is a named local, so it stays in the coroutine frame until the awaited
    // action ends. It holds the state by reference, so the state must outlive the action; the id
    // is a copy.
    const std::function<QCoro::Task<>()> remove = [&state, id] { return state.setFavorite(id, false); };
    co_await runAction(context, remove);
}

}  // namespace

FavoritesScreen::FavoritesScreen(AppState &state, QWidget *parent) : QWidget(parent), _state(state) {
    setObjectName(QStringLiteral("favorites-screen"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    QToolButton *back = makeBackArrow(trIn(this, QStringLiteral("close")), bar);
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QToolButton::clicked, this, [this] { toolkit::OverlayHost::finish(this, {}); });
    auto *title = new QLabel(trIn(this, QStringLiteral("filter_favorites")), bar);
    title->setFont(Theme::current().font(TextStyle::titleLarge));
    barRow->addWidget(back);
    barRow->addWidget(title, 1);
    column->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    _rows = new QWidget;
    new QVBoxLayout(_rows);
    scroll->setWidget(new PageBody(_rows, 720));
    column->addWidget(scroll, 1);
    // The row container and its layout must exist before this point, because a rebuild reads both.
    connect(&state, &AppState::changed, this, &FavoritesScreen::rebuild);
    rebuild();
}

void FavoritesScreen::rebuild() {
    const Theme &theme = Theme::current();
    // The cast holds because the constructor gives the container a QVBoxLayout and nothing here
    // replaces it.
    auto *layout = static_cast<QVBoxLayout *>(_rows->layout());
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // by hand. The stretch at the end has no widget, and deleting null does nothing. The loop ends
    // when the layout is empty and returns null.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto *add = new QToolButton(_rows);
    add->setObjectName(QStringLiteral("favorites-add"));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setAutoRaise(true);
    add->setIcon(toolkit::icon(QStringLiteral("add_circle"), theme.color(ColorRole::primary), 40));
    add->setIconSize(QSize(40, 40));
    add->setText(trIn(this, QStringLiteral("favorites_add")));
    // The screen is passed as the context, not the button, because a rebuild deletes the button
    // while the picker or the action may still be running.
    connect(add, &QToolButton::clicked, this, [this] { runDetached(addFavorites(this, _state), lcState(), "favourites: "); });
    layout->addWidget(add);

    // Without a loaded account the id is 0, and the titles and peers below are looked up with
    // that.
    const qint64 myId = _state.me() ? _state.me()->id : 0;
    for (const Conversation &conversation : _state.favoriteChats()) {
        auto *row = new QWidget(_rows);
        row->setObjectName(QStringLiteral("favorite-%1").arg(conversation.id));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 6, 8, 6);
        const bool plain = !conversation.isGroup() && !conversation.isSystem();
        // Only a one-to-one conversation has a peer. Groups and system conversations leave it
        // empty, so their avatar gets no user id and their name no user to take a tag from.
        const auto peer = plain ? conversation.other(myId) : std::nullopt;
        AvatarSpec spec;
        spec.name = conversation.displayTitle(myId);
        spec.radius = 20;
        spec.group = conversation.isGroup();
        spec.system = conversation.isSystem();
        spec.conversationId = conversation.id;
        if (peer)
            spec.userId = peer->userId;
        line->addWidget(new Avatar(spec, row));
        line->addWidget(new NameWithTag(spec.name, theme.font(TextStyle::bodyLarge),
                                        peer ? std::optional<qint64>(peer->userId) : std::nullopt, {}, 11, row),
                        1);
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("favorite-remove-%1").arg(conversation.id));
        remove->setAutoRaise(true);
        remove->setIcon(toolkit::icon(QStringLiteral("remove_circle_outline"), theme.color(ColorRole::error)));
        remove->setToolTip(trIn(this, QStringLiteral("favorite_remove")));
        remove->setAccessibleName(remove->toolTip());
        // The click comes long after the loop has ended, so the handler takes a copy of the id,
        // not the loop's reference.
        const qint64 id = conversation.id;
        connect(remove, &QToolButton::clicked, this,
                [this, id] { runDetached(removeFavorite(this, _state, id), lcState(), "favourites: "); });
        line->addWidget(remove);
        layout->addWidget(row);
    }
    auto *footer = plainTextLabel(trIn(this, QStringLiteral("favorites_footer")), TextStyle::bodySmall,
                                  ColorRole::onSurfaceVariant);
    footer->setAlignment(Qt::AlignCenter);
    footer->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(footer);
    // Takes the spare height, so a short list stays at the top of the page.
    layout->addStretch();
}

QCoro::Task<> openFavorites(QWidget *context, AppState &state) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    // Without an overlay host around the context there is nowhere to show the page, and the call
    // ends at once.
    if (!host)
        co_return;
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::page, {}, context};
    co_await host->show(new FavoritesScreen(state), options);
}

QCoro::Task<> addFavorites(QWidget *context, AppState &state) {
    // The context can be destroyed while the picker is open; this pointer then turns null, and the
    // check after the wait sees it.
    QPointer<QWidget> guard(context);
    const qint64 myId = state.me() ? state.me()->id : 0;
    // Both lists grow together, so an index into the rows is also an index into the ids. With
    // conversations 5, 8 and 9, where 8 is a favourite already, the ids are 5 and 9, and picking
    // index 1 gives 9.
    QList<qint64> ids;
    QList<ChoiceRow> rows;
    for (const Conversation &conversation : state.sortedConversations()) {
        // Locked conversations are left out too, so their titles do not appear in the picker.
        if (state.isFavorite(conversation.id) || state.lockedIds().contains(conversation.id))
            continue;
        ids.append(conversation.id);
        rows.append(ChoiceRow{QStringLiteral("pick-%1").arg(conversation.id), conversation.displayTitle(myId),
                              QStringLiteral("favorite_border"), false});
    }
    const QString title = trIn(context, QStringLiteral("favorites_add"));
    const std::optional<int> picked = co_await pickChoiceIndex(context, rows, title);
    // The test is for a missing choice, not for zero: index 0 is the first row and passes.
    if (!picked || !guard)
        co_return;
    const qint64 id = ids.at(*picked);
    const std::function<QCoro::Task<>()> add = [&state, id] { return state.setFavorite(id, true); };
    co_await runAction(context, add);
}
