#pragma once

#include "screens/home/chat_list_model.h"
#include "toolkit/back_dispatcher.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AppState;
class QAbstractButton;
class ChatFilterBar;
class ChatItemModel;
class ChatListHeader;
class QLabel;
class QVariantAnimation;
class QLineEdit;
class QListView;
class SelectionPillsBar;
class E2EEFooter;
namespace toolkit {
class Router;
}

// The list of the user's conversations: header, search, filters, the tiles
// under the filter, message hits of a search, the archived row, the locked
// row revealed by a pull, multi-selection and its bar, the encryption
// footer. It rebuilds its rows from the state on every change, moving rows
// rather than resetting them.
class ConversationListPane : public QWidget {
    Q_OBJECT
public:
    ConversationListPane(AppState &state, toolkit::Router *router, std::optional<qint64> openId,
                         QWidget *parent = nullptr);
    ~ConversationListPane() override;

    ChatItemModel *model() const { return _model; }
    QListView *list() const { return _list; }
    const ChatListCollections &collections() const { return _collections; }
    bool lockedRowShown() const { return _lockedRowShown; }

    void setFilter(ChatFilter filter);
    void setSearch(const QString &text);
    void startSelection(std::optional<qint64> id);
    void toggle(qint64 id);
    // Pull handling: a drag past the top by this much reveals the locked row,
    // a drag down by this much hides it again.
    static constexpr qreal revealPull = 48;
    static constexpr qreal hideDrag = 24;
    void dragPulled(qreal pastTop);
    void dragMovedDown(qreal distance);
    void dragEnded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Rebuilds once at the next turn of the event loop, however many changes came first.
    void rebuildSoon();
    void rebuild();
    void showLocked();
    void openItem(int row);
    void contextMenu(int row);
    void placeOverlays();
    void placePinned();
    // The widgets in rows take their heights; the list lays out again when they change.
    void sizeBlocks();
    void showEmptyState(ChatEmptyState empty);
    // Shows or hides the locked row with a slide of its height.
    void slideLockedRow(bool shown);
    ChatListQuery query() const;

    AppState &_state;
    QPointer<toolkit::Router> _router;
    std::optional<qint64> _openId;
    ChatListCollections _collections;
    bool _lockedRowShown = false;
    bool _rebuildDue = false;
    qreal _pullDistance = 0;
    qreal _downDistance = 0;
    std::optional<QPoint> _dragFrom;
    int _dragStartScroll = 0;

    QWidget *_pinned;
    QWidget *_top;
    ChatListHeader *_header;
    QLabel *_connection;
    QAbstractButton *_banner;
    QAbstractButton *_tip;
    QLabel *_bannerText;
    QLineEdit *_search;
    ChatFilterBar *_filters;
    QWidget *_lockedRow;
    QPointer<QVariantAnimation> _lockedRowSlide;
    bool _lockedRowTarget = false;  // where the slide goes: shown or hidden
    QLabel *_filterEmpty;
    QListView *_list;
    ChatItemModel *_model;
    QPointer<QWidget> _emptyView;
    std::pair<int, int> _blockHeights{-1, -1};
    std::pair<bool, bool> _builtFor;  // the rail layout and the pinned footer of the last build
    E2EEFooter *_pinnedFooter;
    QPointer<QWidget> _listFooter;
    SelectionPillsBar *_selectionBar;
    QWidget *_assistant;
    toolkit::BackDispatcher::Registration _back;
};
