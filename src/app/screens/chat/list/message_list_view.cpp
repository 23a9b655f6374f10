/*
 * Paints a conversation as a stack of rows numbered from the newest message upwards, with the
 * scroll position held as a distance from that newest end. Changes of state, width, theme or
 * language lead to a refresh, which rebuilds the row list, reuses the heights of unchanged rows
 * and puts the reader back at a remembered row. Older rows are measured in pages as the reader
 * nears them. Each row's painted piece is built on demand and cached by the row's key, and
 * painting, hit tests and the hover bar share that cache. Taps come back from a piece as named
 * actions, which are carried out here or passed on as signals. Nothing is measured before the
 * first resize.
 */
#include "screens/chat/list/message_list_view.h"

#include "l10n/languages.h"
#include "platform/url_launcher.h"
#include "screens/chat/chat_look.h"
#include "screens/chat/list/message_list_accessible.h"
#include "screens/chat/list/message_row.h"
#include "screens/chat/list/to_end_button.h"
#include "screens/chat/painted/attachment_pictures.h"
#include "screens/chat/painted/chat_chips.h"
#include "screens/chat/painted/event_view.h"
#include "screens/chat/painted/expanded_messages.h"
#include "screens/chat/painted/message_look.h"
#include "screens/chat/painted/reactions_sheet.h"
#include "screens/help/help_open.h"
#include "screens/media/attachment_actions.h"
#include "screens/media/pdf_viewer_page.h"
#include "screens/media/photo_viewer.h"
#include "screens/media/video_player_page.h"
#include "screens/media/voice_track.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "state/links.h"
#include "toolkit/motion.h"
#include "toolkit/router.h"
#include "toolkit/router_view.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/hover_actions.h"
#include "widgets/pick_emoji.h"
#include "widgets/reaction_bar.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Rows measured at once while the loaded rows do not reach three screens above the view.
constexpr qsizetype pageRows = 30;

} // namespace

MessageListView::MessageListView(AppState &state, qint64 conversationId, QWidget *parent)
    : QAbstractScrollArea(parent),
      _state(state),
      _conversationId(conversationId),
      _pictures(new AttachmentPictures(state, this)),
      _toEnd(new ToEndButton(this)),
      _hover(new HoverActions(state.clock(), viewport())) {
    // A static local runs its initializer once per process, so the factory is registered by the
    // first list created and not again by later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(&MessageListAccessible::factory);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("chat-messages"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The pointer resting on a bubble brings its hover bar.
    viewport()->setMouseTracking(true);
    connect(_toEnd, &QAbstractButton::clicked, this, &MessageListView::toEnd);
    // The signal does not say what changed, so refresh compares the new state with what it last
    // used and does as little as it can.
    connect(&state, &AppState::changed, this, [this] { refresh(); });
    // Queued: a picture may be ready while a row is being painted, which must not lose its piece meanwhile.
    connect(_pictures, &AttachmentPictures::ready, this, &MessageListView::relayoutRowsWith, Qt::QueuedConnection);
    // A moving GIF keeps its tile's size: its frames only repaint.
    connect(&_pictures->gifs(), &BubbleGifs::frameChanged, viewport(), qOverload<>(&QWidget::update));
    connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, this, [this] {
        refresh(true);
        refreshBackdrop();
    });
    // The rows are measured once the list has its size (its first resize).
}

MessageListView::~MessageListView() = default;

// Gathers what the pieces read while they are built and painted. It overwrites the values that
// refresh compares against, so it has to run after those comparisons and before any row is
// measured.
void MessageListView::updateSetting() {
    const auto found = _state.conversations().find(_conversationId);
    _setting.state = &_state;
    // A conversation that is no longer in the state is replaced by an empty one, so the pieces
    // still have something to read.
    _setting.conversation = found != _state.conversations().end() ? found->second : Conversation{};
    ChatPieceContext &context = _setting.context;
    context.locale = locale();
    context.theme = toolkit::Theme::current();
    context.textScale = _state.device().textScale();
    context.people.myId = _state.me() ? _state.me()->id : 0;
    // Holds the state and the id instead of the view, so this callback depends only on the state
    // staying alive.
    context.people.memberName = [state = &_state, id = _conversationId](std::optional<qint64> userId) {
        return state->memberName(id, userId);
    };
    _setting.windowWidth = window() ? window()->width() : width();
    _setting.backdrop = &_backdrop;
    _setting.winter = _state.christmas();
    _setting.scenery = chatScenery(&_state);
    _setting.pictures = _pictures;
    _setting.voiceTrack = [this](const Message &message, const AttachmentRef &attachment) {
        return voiceTrack(message, attachment);
    };
}

// Gives one track per attachment, created on first use. It is kept apart from the pieces, so
// playback survives when a row's piece is dropped and built again.
VoiceTrack *MessageListView::voiceTrack(const Message &message, const AttachmentRef &attachment) {
    auto &track = _voices[attachment.id];
    if (!track) {
        AppState *state = &_state;
        const bool mine = message.senderId && _state.me() && *message.senderId == _state.me()->id;
        std::function<void()> played;
        // Only a message from someone else is marked as played; for one's own the callback stays
        // empty.
        if (!mine)
            played = [state, id = message.id] { state->markVoicePlayed(id); };
        track = std::make_unique<VoiceTrack>(
            attachment, [state, attachment] { return state->audioBytes(attachment); }, std::move(played));
        // Queued because the relayout destroys the row's piece, and that piece may be in use at
        // the moment the track changes.
        connect(track.get(), &VoiceTrack::changed, this, [this, id = attachment.id] { relayoutRowsWith(id); },
                Qt::QueuedConnection);
    }
    return track.get();
}

// Rebuilds only the rows that carry this attachment. If a height changed, the reader is put back
// at the row that was at the top; if none did, a repaint is enough.
void MessageListView::relayoutRowsWith(qint64 attachmentId) {
    // Taken before the heights change, since it records where a row is drawn now.
    const Anchor kept = anchor();
    bool moved = false;
    for (qsizetype row = 0; row < _rows.size(); ++row) {
        const QList<AttachmentRef> &attachments = messageAt(row).attachments;
        if (std::none_of(attachments.begin(), attachments.end(),
                         [attachmentId](const AttachmentRef &attachment) { return attachment.id == attachmentId; }))
            continue;
        // The cached piece was laid out with the old picture or track state, and pieceOf would
        // hand it back unchanged if it stayed.
        _pieces.remove(_rows[row].key);
        const int height = pieceOf(row).heightForWidth(_width);
        if (height != _rows[row].height) {
            ++_measured;
            _rows[row].height = height;
            _stack.setHeight(row, height);
            moved = true;
        }
    }
    if (moved)
        restore(kept);
    viewport()->update();
}

// --- Rows.

std::unique_ptr<MessageRow> MessageListView::buildRow(qsizetype row) const {
    const Message &message = messageAt(row);
    const RowPlan &plan = _rows[row].plan;
    const ChatPieceContext &context = _setting.context;
    std::vector<std::unique_ptr<ChatRowPiece>> above;
    std::vector<std::unique_ptr<ChatRowPiece>> below;
    if (plan.dayChip)
        above.push_back(std::make_unique<DayChip>(message.createdAt, context, _setting.scenery, _state.clock().now()));
    for (const KeyNote &note : plan.notesAbove)
        above.push_back(std::make_unique<KeyChangeChip>(note.userId, note.name, context));
    for (const KeyNote &note : plan.notesBelow)
        below.push_back(std::make_unique<KeyChangeChip>(note.userId, note.name, context));
    // Events get a piece of their own; a null result means an ordinary message, which becomes a
    // bubble.
    std::unique_ptr<ChatRowPiece> main = makeEventPiece(message, _setting.conversation, context);
    if (!main)
        main = std::make_unique<MessageBubble>(_setting, message, plan.startsRun);
    return std::make_unique<MessageRow>(std::move(above), std::move(main), std::move(below));
}

// Collects what a row depends on, but leaves the height unset. The caller must first put the row
// into _rows and then ask pieceOf for the height, because building a piece reads the plan and key
// from there.
MessageListView::LoadedRow MessageListView::measureRow(qsizetype row) {
    const Message &message = messageAt(row);
    LoadedRow loaded;
    loaded.key = rowKey(message);
    // The shown list runs from oldest to newest while rows run the other way. With five shown
    // messages, row 0 takes entry 4 and row 4 takes entry 0. The stored value is the message's
    // place in _all.
    loaded.index = _shown.shown[rowCount() - 1 - row];
    loaded.plan = planRow(_all, _shown.shown, rowCount() - 1 - row, _notes);
    // Messages with an id below 1 are not looked up and count as not starred.
    loaded.starred = message.id >= 1 && _state.isStarred(message.id);
    loaded.sending = _state.sendProgress(message).has_value();
    return loaded;
}

// Returns the cached piece or builds it. The row must already be in _rows. The result is valid
// only until the piece leaves the cache, so use it at once and ask again after anything that may
// refresh or relayout.
MessageRow &MessageListView::pieceOf(qsizetype row) {
    // This reference to the cache slot is held while the row is built, so buildRow and what it
    // calls must not add or remove pieces.
    auto &piece = _pieces[_rows[row].key];
    if (!piece) {
        piece = buildRow(row);
        // Laid out at once, so that it answers hits before its first paint.
        piece->heightForWidth(_width);
    }
    return *piece;
}

void MessageListView::dropPieces() { _pieces.clear(); }

// Works in three steps of rising cost: repaint only, rebuild the row list while reusing heights,
// or measure everything again. The last is forced by the caller or by a change of text scale,
// season, wallpaper or window width.
void MessageListView::refresh(bool remeasure) {
    // Before the first resize there is no width to measure against.
    if (!_sized)
        return;
    const QList<Message> all = _state.messages(_conversationId);
    const auto found = _state.conversations().find(_conversationId);
    const bool exists = found != _state.conversations().end();
    // Compared with the copy from the last refresh, which updateSetting replaces further down.
    const bool conversationSame = exists && found->second == _setting.conversation;
    QList<KeyNote> notes = exists ? keyNotes(_state, found->second) : QList<KeyNote>{};
    // The season and the wallpaper change the day chips' plates and the bubbles' caps.
    const bool lookSame = _state.device().textScale() == _setting.context.textScale &&
                          _state.christmas() == _setting.winter && chatScenery(&_state) == _setting.scenery &&
                          (window() ? window()->width() : width()) == _setting.windowWidth;
    if (!remeasure && !lookSame)
        remeasure = true;
    // Sharing the same data proves cheaply that the messages are unchanged. Equal messages in a
    // separate list fail this test, but then the row by row comparison below still saves the
    // measuring.
    if (!remeasure && all.isSharedWith(_all) && conversationSame && notes == _notes) {
        // Something else changed (read marks elsewhere, starred set, progress): repaint what shows.
        bool changed = false;
        for (qsizetype row = 0; row < _rows.size() && !changed; ++row) {
            const Message &message = messageAt(row);
            // A star or a sending bar that appears or goes away may change a row's height, so one
            // such row is enough to leave the short path.
            changed = _rows[row].starred != (message.id >= 1 && _state.isStarred(message.id)) ||
                      _rows[row].sending != _state.sendProgress(message).has_value();
        }
        if (!changed) {
            // Only a sending bar's progress, a save's progress or whether media expired may have moved.
            for (qsizetype row = 0; row < _rows.size(); ++row)
                if (_rows[row].sending || !messageAt(row).attachments.isEmpty())
                    _pieces.remove(_rows[row].key);
            viewport()->update();
            return;
        }
    }
    // The anchor needs the old rows, heights and offset, so it is taken before any of them is
    // replaced.
    Anchor kept = anchor();
    const QList<LoadedRow> old = _rows;
    const qsizetype oldLoaded = old.size();
    // The list the old rows were measured from; shared, not copied.
    const QList<Message> previous = _all;
    // Must come before the filtering below, which reads the conversation and the locale from the
    // setting.
    updateSetting();
    _all = all;
    _notes = std::move(notes);
    _shown = displayedMessages(_all, _windowEnd, [this](const Message &message) {
        return (message.isSystem() || message.isAlert()) &&
               isBlankSystemMessage(message, _setting.conversation, l10n::languageOf(_setting.context.locale));
    });
    // The jump window no longer applies, so the list returns to the newest messages. The empty
    // anchor makes restore go to the newest end instead of the reader's old place.
    if (_shown.windowDropped && _windowEnd) {
        _windowEnd.reset();
        _focusId.reset();
        kept = Anchor{};
        Q_EMIT jumpWindowChanged();
    }
    // Pieces paint the conversation as it is now (read marks, names); only changed rows need new ones.
    if (remeasure)
        dropPieces();

    // As many rows as before, reaching at least the oldest row loaded before.
    QHash<QString, qsizetype> before;
    for (qsizetype i = 0; i < old.size(); ++i)
        before.insert(old[i].key, i);
    // Say 40 rows were loaded and 3 messages arrive. The oldest loaded row is now number 42, the
    // search covers rows 0 to 69 and finds it, and 43 rows are loaded. If it is gone or was pushed
    // further than a page, the count stays at 40 or at what is there. With no old rows this is 0,
    // and fillView loads the first page.
    qsizetype loaded = std::min(rowCount(), oldLoaded);
    if (!old.isEmpty()) {
        const QString &oldest = old.last().key;
        const qsizetype limit = std::min(rowCount(), oldLoaded + pageRows);
        for (qsizetype row = 0; row < limit; ++row) {
            if (rowKey(messageAt(row)) == oldest) {
                loaded = std::max(loaded, row + 1);
                break;
            }
        }
    }
    const int width = viewport()->width();
    const bool sameWidth = width == _width;
    _width = width;
    _rows.clear();
    _rows.reserve(loaded);
    QList<int> heights;
    heights.reserve(loaded);
    for (qsizetype row = 0; row < loaded; ++row) {
        _rows.append(measureRow(row));
        LoadedRow &next = _rows.last();
        // A row keeps its height while its message and what stands around it stay the same.
        const auto was = before.constFind(next.key);
        // The old index points into the old message list, so the old message has to be read from
        // previous and not from _all. Anything that can affect a height must be part of this
        // condition, or the row keeps a wrong one.
        if (!remeasure && sameWidth && was != before.constEnd() && old[*was].plan == next.plan &&
            old[*was].starred == next.starred && old[*was].sending == next.sending &&
            previous[old[*was].index] == messageAt(row)) {
            next.height = old[*was].height;
        } else {
            // Removed first, otherwise pieceOf would return the piece built from the old message
            // and its old height would be kept.
            _pieces.remove(next.key);
            next.height = pieceOf(row).heightForWidth(width);
            ++_measured;
        }
        heights.append(next.height);
    }
    // The order matters: the stack needs the new heights before it can be asked for positions, and
    // enough older rows must be loaded before restore limits the offset to what the stack holds.
    _stack.assign(heights);
    fillView();
    restore(kept);
    _toEnd->setShown(_offset > 0.6 * viewport()->height() || _windowEnd.has_value());
    viewport()->update();
}

// Measures up to the given number of further rows, fewer near the start of the conversation and
// none once all are loaded.
void MessageListView::loadOlder(qsizetype count) {
    const qsizetype from = _rows.size();
    const qsizetype to = std::min(rowCount(), from + count);
    if (to <= from)
        return;
    QList<int> heights;
    heights.reserve(to - from);
    for (qsizetype row = from; row < to; ++row) {
        _rows.append(measureRow(row));
        _rows.last().height = pieceOf(row).heightForWidth(_width);
        ++_measured;
        heights.append(_rows.last().height);
    }
    // Rows join above the loaded ones: the offset, counted from the newest end, stays valid.
    _stack.append(heights);
    // The range grows and the bar's value with it, while the reader's place stays the same.
    syncScrollBar();
}

// --- Position. The offset is the distance from the newest end, as the reader sees it.

qint64 MessageListView::maxOffset() const {
    // Content shorter than the view gives 0: with 500 pixels of rows in a view of 800 the
    // difference would be -300.
    return std::max<qint64>(0, _stack.contentHeight() - viewport()->height());
}

// Remembers the row at the view's top edge by key, since row numbers shift when messages arrive.
// At the newest end it returns the empty anchor instead, so the list stays there and new messages
// come into view.
MessageListView::Anchor MessageListView::anchor() const {
    if (_offset <= 0 || _rows.isEmpty())
        return {};
    const qsizetype row = _stack.rowAt(_offset + viewport()->height());
    return {false, _rows[row].key, rowRect(row).top()};
}

// Moves the offset so that the remembered row is drawn at its old height on screen. In a view of
// 600, a row whose top lies 1000 from the newest end is drawn at -20 with an offset of 380. When
// 50 pixels arrive below it, the offset becomes 1050 - 600 - 20 = 430, and the row stays at -20.
// If the row is gone, the old offset is kept.
void MessageListView::restore(const Anchor &kept) {
    qint64 offset = 0;
    if (!kept.atBottom) {
        offset = _offset;
        for (qsizetype row = 0; row < _rows.size(); ++row) {
            if (_rows[row].key == kept.key) {
                // rowRect(row).top() = height - (topOf(row) - offset)
                offset = _stack.topOf(row) - viewport()->height() + kept.fromTop;
                break;
            }
        }
    }
    setOffset(offset);
}

// The limit counts only loaded rows. The scroll bar is updated before afterScroll, which may load
// more rows and then adjusts the bar again.
void MessageListView::setOffset(qint64 offset) {
    _offset = std::clamp<qint64>(offset, 0, maxOffset());
    syncScrollBar();
    afterScroll();
}

// The bar runs opposite to the offset: its top is the oldest loaded row and its end the newest
// message. With a maximum of 1000 and an offset of 300, its value is 700.
void MessageListView::syncScrollBar() {
    // Setting the range or the value can call scrollContentsBy at once. Without this flag it would
    // work out an offset from a half-updated bar and lose the reader's place.
    _syncing = true;
    const qint64 max = maxOffset();
    verticalScrollBar()->setRange(0, int(max));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(48);
    verticalScrollBar()->setValue(int(max - std::min(_offset, max)));
    _syncing = false;
}

// Reached when the reader moves the bar or the wheel. The distances passed in are not needed: the
// offset is read from the bar's value and the whole view is repainted.
void MessageListView::scrollContentsBy(int, int) {
    if (_syncing)
        return;
    _offset = maxOffset() - verticalScrollBar()->value();
    afterScroll();
}

void MessageListView::fillView() {
    const int height = viewport()->height();
    // Four heights are the view itself and three screens above it: with a view of 600 and an
    // offset of 1000, rows are loaded until they reach 3400 pixels. Each round adds at least one
    // row, so the loop ends.
    while (_rows.size() < rowCount() && _stack.contentHeight() < _offset + 4 * height)
        loadOlder(pageRows);
}

// Everything that depends on the scroll position is brought up to date here, so code that changes
// the offset without setOffset or the scroll bar must see to these things itself.
void MessageListView::afterScroll() {
    const int height = viewport()->height();
    fillView();
    _toEnd->setShown(_offset > 0.6 * height || _windowEnd.has_value());
    followHover();
    viewport()->update();
}

void MessageListView::animateOffset(qint64 to, int ms) {
    // Two animations at once would both write the offset and pull the list back and forth.
    if (_scroll)
        _scroll->stop();
    _scroll = toolkit::motion::animate(
        this, double(_offset), double(to), std::chrono::milliseconds(ms),
        [this](const QVariant &value) { setOffset(qint64(std::llround(value.toDouble()))); },
        QEasingCurve::OutCubic);
}

// Turns a distance from the newest end into view coordinates. In a view of 600 at offset 0, a
// newest row 50 pixels high has its top at 600 - 50 = 550. The row must be loaded, and the result
// may lie outside the view.
QRect MessageListView::rowRect(qsizetype row) const {
    const int height = viewport()->height();
    return QRect(0, int(height - (_stack.topOf(row) - _offset)), viewport()->width(), _stack.height(row));
}

// Turns the point's y into a distance from the newest end: at offset 0 in a view of 600, y = 590
// is 10 pixels up. The final check rejects points that lie in no row, such as the empty space
// above a short conversation.
qsizetype MessageListView::rowAtPoint(const QPoint &point) const {
    if (_rows.isEmpty())
        return -1;
    const qint64 fromBottom = _offset + viewport()->height() - point.y();
    const qsizetype row = _stack.rowAt(fromBottom);
    return rowRect(row).contains(point) ? row : -1;
}

// Searches all shown messages, not just the loaded rows, so the caller may have to load more
// before using the number with _rows or _stack.
std::optional<qsizetype> MessageListView::rowOfMessage(qint64 messageId) const {
    for (qsizetype row = 0; row < rowCount(); ++row)
        if (messageAt(row).id == messageId)
            return row;
    return std::nullopt;
}

// Pieces give their rectangles relative to their own row, so each one is moved by the row's corner
// to fit the view.
QList<MessageListView::ShownRow> MessageListView::shownRows() const {
    QList<ShownRow> shown;
    if (_rows.isEmpty())
        return shown;
    const qsizetype first = _stack.rowAt(_offset);
    const qsizetype last = _stack.rowAt(_offset + viewport()->height());
    // Asking for a piece may build and cache it, which changes nothing the caller of this const
    // method can observe.
    auto *self = const_cast<MessageListView *>(this);
    for (qsizetype row = first; row <= last; ++row) {
        const QRect rect = rowRect(row);
        if (rect.bottom() < 0 || rect.top() >= viewport()->height())
            continue;
        const MessageRow &piece = self->pieceOf(row);
        const QRect bubble = piece.bubbleRect().value_or(QRect()).translated(rect.topLeft());
        QList<ChatRowItem> items = piece.items();
        for (ChatRowItem &item : items)
            item.rect.translate(rect.topLeft());
        shown.append({messageAt(row).id, _rows[row].key, rect, piece.accessibleText(), bubble, std::move(items)});
    }
    return shown;
}

// --- Jumps, window and highlight.

void MessageListView::setWindow(std::optional<qint64> windowEnd) {
    // Only records the window and announces a change; the rows follow when the caller refreshes
    // afterwards.
    if (windowEnd == _windowEnd)
        return;
    _windowEnd = windowEnd;
    Q_EMIT jumpWindowChanged();
}

// Jumps to a message that may lie far from the newest one. The window is set before the refresh,
// so the new rows already end where the jump needs them. Does nothing when the message is not
// found.
void MessageListView::focusMessage(qint64 messageId) {
    const JumpTarget target = jumpTarget(_state.messages(_conversationId), messageId);
    if (!target.found)
        return;
    _focusId = messageId;
    setWindow(target.windowEnd);
    refresh(false);
    setHighlight(true);
    const std::optional<qsizetype> row = rowOfMessage(messageId);
    if (row) {
        // The stack knows positions of loaded rows only, so pages are added until the target is
        // among them.
        while (*row >= _rows.size() && _rows.size() < rowCount())
            loadOlder(pageRows);
        // Brings the row's middle to the middle of the view. A row 100 high that begins 1000 from
        // the newest end has its middle at 1050, which gives an offset of 750 in a view of 600.
        const qint64 middle = _stack.bottomOf(*row) + _stack.height(*row) / 2;
        // The scroll starts from the newest end of the window, because the old offset belonged to
        // other rows. It is set directly, so the bar has to be synced by hand.
        _offset = 0;
        syncScrollBar();
        animateOffset(std::clamp<qint64>(middle - viewport()->height() / 2, 0, maxOffset()), 250);
    }
    // The fade in takes 400 of these milliseconds, which leaves the tint at full strength for
    // about 1200 before it fades out.
    _highlightTimer = _state.clock().singleShot(1600ms, [this] { setHighlight(false); });
}

void MessageListView::setHighlight(bool on) {
    _highlightOn = on;
    if (_highlightFade)
        _highlightFade->stop();
    // Starts from the present strength, so a fade that is cut short turns round without a jump.
    _highlightFade = toolkit::motion::animate(this, _highlight, on ? 1.0 : 0.0, 400ms, [this](const QVariant &value) {
        _highlight = value.toReal();
        viewport()->update();
    });
}

void MessageListView::showLatest() {
    _focusId.reset();
    setWindow(std::nullopt);
    refresh(false);
    // Comes last because refresh puts the reader back at the old place.
    setOffset(0);
}

void MessageListView::toEnd() {
    // Within a jump window, the end of the loaded rows is not the end of the conversation, so
    // scrolling alone would stop too early.
    if (_windowEnd) {
        showLatest();
    } else if (_offset > 3 * viewport()->height()) {
        setOffset(0);
    } else {
        animateOffset(0, 250);
    }
}

void MessageListView::setSearchQuery(std::optional<QString> query) {
    if (query == _setting.searchQuery)
        return;
    _setting.searchQuery = std::move(query);
    // Hits may unfold a long text: measure again, keeping the reader's place.
    refresh(true);
}

// --- Painting.

void MessageListView::paintEvent(QPaintEvent *event) {
    // While the backdrop is being captured the list leaves itself out, so the bubbles do not
    // appear in the picture that lies behind them.
    if (_capturing || _rows.isEmpty())
        return;
    // A row draws a little beyond its rectangle (the snow cap above a bubble):
    // it is left out only when that reach misses the repainted region too.
    constexpr int rowReach = 24;
    const QRegion &repainted = event->region();
    QPainter painter(viewport());
    const qsizetype first = _stack.rowAt(_offset);
    const qsizetype last = _stack.rowAt(_offset + viewport()->height());
    QColor tint = toolkit::Theme::current().color(toolkit::ColorRole::primary);
    // The fade value scales the tint, which reaches 18 percent at most.
    tint.setAlphaF(0.18 * _highlight);
    QSet<QString> painted;
    for (qsizetype row = first; row <= last; ++row) {
        const QRect rect = rowRect(row);
        if (!repainted.intersects(rect.adjusted(0, -rowReach, 0, rowReach))) {
            // The row is in view though not repainted, so it is recorded to keep its piece from
            // being dropped below.
            painted.insert(_rows[row].key);
            continue;
        }
        if (_focusId && _highlight > 0 && messageAt(row).id == *_focusId)
            painter.fillRect(rect, tint);
        MessageRow &piece = pieceOf(row);
        piece.heightForWidth(rect.width());
        // Only the bubble slides. The sign is drawn first at the row's fixed place, so the bubble
        // lies over it where they meet.
        if (_swipe && _swipe->key == _rows[row].key && _swipe->act.shift() != 0) {
            paintSwipeSign(painter, rect);
            painter.save();
            painter.translate(_swipe->act.shift(), 0);
            piece.paint(painter, rect);
            painter.restore();
        } else {
            piece.paint(painter, rect);
        }
        painted.insert(_rows[row].key);
    }
    paintFocus(painter);
    // Keep the pieces of the rows in view and a margin of recent ones (each holds its bubble's picture).
    if (_pieces.size() > 150) {
        // Erasing returns the next valid position, so the iterator is never advanced from a
        // removed entry.
        for (auto it = _pieces.begin(); it != _pieces.end();)
            it = painted.contains(it.key()) ? std::next(it) : _pieces.erase(it);
    }
}

void MessageListView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // Set before refresh is called, which does nothing until the list is sized.
    _sized = true;
    _toEnd->move(width() - 12 - _toEnd->width(), height() - 12 - _toEnd->height());
    const int windowWidth = window() ? window()->width() : width();
    // Row heights depend on the list's width and on the window's. When only the height of the view
    // changes, it is enough to limit the offset again and load rows for the taller view.
    if (viewport()->width() != _width || windowWidth != _setting.windowWidth)
        refresh(true);
    else
        setOffset(_offset);
    refreshBackdrop();
}

void MessageListView::showEvent(QShowEvent *event) {
    QAbstractScrollArea::showEvent(event);
    // A capture made while the list is hidden only clears the backdrop, so a new one is needed
    // when it is shown.
    refreshBackdrop();
}

void MessageListView::changeEvent(QEvent *event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        refresh(true);
}

void MessageListView::refreshBackdrop() {
    // Taken once the widgets around have settled: rendering them from within their own show or resize recurses.
    if (_backdropDue)
        return;
    _backdropDue = true;
    QMetaObject::invokeMethod(this, &MessageListView::captureBackdrop, Qt::QueuedConnection);
}

void MessageListView::captureBackdrop() {
    // Cleared before anything can return early, so later requests are not blocked.
    _backdropDue = false;
    QWidget *behind = parentWidget();
    if (!behind || !isVisible()) {
        _backdrop.clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels to stay sharp: a view of 400 by 600 at a ratio of 1.5 needs 600 by
    // 900. An empty view gives a null image, and the earlier backdrop is then kept.
    QImage image((QSizeF(viewport()->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // What the parent paints here, without this list's own rows.
    _capturing = true;
    // The parent renders in its own coordinates, so the view's area is expressed in them.
    const QRect area(viewport()->mapTo(behind, QPoint()), viewport()->size());
    behind->render(&image, QPoint(), QRegion(area), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    _capturing = false;
    _backdrop.setBackdrop(image, ratio);
    viewport()->update();
}

// --- Input.

void MessageListView::mousePressEvent(QMouseEvent *event) {
    // The press point serves as the reference for the movement limit and as the place where a long
    // press opens the menu.
    _pressAt = event->position().toPoint();
    _pressed = event->button() == Qt::LeftButton;
    if (!_pressed)
        return;
    swipeFrom(*event);
    // A long press opens the message's actions, like a secondary click.
    _longPress = _state.clock().singleShot(500ms, [this] {
        // The menu has answered this press, so the release must not count as a tap too.
        _pressed = false;
        QContextMenuEvent menu(QContextMenuEvent::Mouse, _pressAt, viewport()->mapToGlobal(_pressAt));
        contextMenuEvent(&menu);
    });
}

void MessageListView::mouseMoveEvent(QMouseEvent *event) {
    // A running swipe has already cancelled the tap and the long press, and the hover bar should
    // not follow a dragging finger.
    if (swipeMove(*event))
        return;
    hoverAt(event->position().toPoint());
    // Across and down are added together: 5 and 4 pixels make 9, which is enough to end both the
    // tap and the long press.
    if ((event->position().toPoint() - _pressAt).manhattanLength() > 8) {
        _pressed = false;
        _longPress.cancel();
    }
}

void MessageListView::mouseReleaseEvent(QMouseEvent *event) {
    _longPress.cancel();
    // Asked before the tap, because releasing a dragged bubble must not also activate what lies
    // under the finger.
    if (swipeRelease())
        return;
    if (!_pressed || event->button() != Qt::LeftButton)
        return;
    _pressed = false;
    const qsizetype row = rowAtPoint(event->position().toPoint());
    if (row < 0)
        return;
    // Hit tests work in the row's own coordinates, so the row's corner is subtracted from the
    // point.
    act(row, pieceOf(row).hitAt(event->position().toPoint() - rowRect(row).topLeft()));
}

void MessageListView::contextMenuEvent(QContextMenuEvent *event) {
    // From the menu key: the current message's.
    showMenu(event->reason() == QContextMenuEvent::Keyboard ? currentRow() : rowAtPoint(event->pos()));
}

// Alerts have a signal of their own. System and deleted messages open nothing, and neither does a
// row of -1, which stands for a point outside the rows.
void MessageListView::showMenu(qsizetype row) {
    if (row < 0)
        return;
    const Message &message = messageAt(row);
    if (message.isAlert())
        Q_EMIT alertActionsRequested(message.id);
    else if (!message.isSystem() && !message.isDeleted())
        Q_EMIT actionsRequested(message.id);
}

void MessageListView::act(qsizetype row, const ChatRowHit &hit) {
    if (hit.isEmpty())
        return;
    // A copy, because an action may change the state and make refresh replace the message list
    // while the message is still in use here.
    const Message message = messageAt(row);
    const QString &action = hit.action;
    if (action == QLatin1String("link")) {
        if (const auto url = linkUri(hit.value))
            openExternal(*url);
    } else if (action == QLatin1String("read-more")) {
        // The text's state must be switched before the piece is rebuilt, or the new piece would be
        // measured with the old length.
        expanded_messages::toggle(message.id);
        // The text's top edge stays where it is; the change shows below it.
        const qint64 top = rowRect(row).top();
        const QString key = _rows[row].key;
        _pieces.remove(key);
        const int height = pieceOf(row).heightForWidth(_width);
        ++_measured;
        _rows[row].height = height;
        _stack.setHeight(row, height);
        // This row serves as the anchor instead of the one at the top of the view. If its top is
        // at y = 100 and it grows from 200 to 500 pixels, the 300 extra pixels appear downwards.
        restore({false, key, top});
    } else if (action == QLatin1String("reaction")) {
        react(message, hit.value);
    } else if (action == QLatin1String("reactions")) {
        AppState *state = &_state;
        const ChatPeople people = _setting.context.people;
        // Everything is passed as a parameter because a coroutine keeps its parameters but not the
        // captures of its lambda, which is gone after the call. The view is held by a QPointer,
        // since it may be closed while the sheet is open.
        _state.detach(
            [](QPointer<MessageListView> view, AppState *state, Message message, ChatPeople people) -> QCoro::Task<> {
                const std::optional<QString> mine = co_await showReactionsSheet(view.data(), message, people);
                // Nothing is left to do when the sheet gave no reaction or the view has gone in
                // the meantime.
                if (!mine || !view)
                    co_return;
                // The sheet gives back one of my own reactions, which the tap takes back.
                const QString emoji = *mine;
                std::function<QCoro::Task<>()> toggle = [state, message, emoji] {
                    return state->toggleReaction(message, emoji);
                };
                co_await runAction(view.data(), toggle);
            }(this, state, message, people),
            "reactions: ");
    } else if (action == QLatin1String("photo") || action == QLatin1String("video") || action == QLatin1String("pdf") ||
               action == QLatin1String("save") ||
               action.startsWith(QLatin1String("voice-"))) {
        actOnAttachment(message, hit);
    } else if (action == QLatin1String("key-change")) {
        Q_EMIT keyChangeTapped(hit.value.toLongLong());
    } else if (action == QLatin1String("alert-actions")) {
        Q_EMIT alertActionsRequested(message.id);
    } else if (action == QLatin1String("retry")) {
        AppState *state = &_state;
        _state.detach(
            [](QPointer<MessageListView> view, AppState *state, Message message) -> QCoro::Task<> {
                std::function<QCoro::Task<>()> retry = [state, message] { return state->retry(message); };
                co_await runAction(view.data(), retry);
            }(this, state, message),
            "retry: ");
    } else if (action == QLatin1String("discard")) {
        _state.discardFailed(message);
    } else if (action == QLatin1String("help")) {
        _state.detach(openHelpArticle(this, _state, QStringLiteral("send_failed")), "help: ");
    } else if (action == QLatin1String("send_free_space")) {
        // The settings open on the storage page; queued, as leaving replaces this view.
        for (QWidget *widget = parentWidget(); widget; widget = widget->parentWidget())
            if (auto *routes = qobject_cast<toolkit::RouterView *>(widget)) {
                // The nearest router view up the parent chain is used. The router is held by a
                // QPointer because it may be gone when the queued call runs.
                QMetaObject::invokeMethod(routes, [router = QPointer<toolkit::Router>(routes->router())] {
                    if (router)
                        router->go(QStringLiteral("/settings"), QStringLiteral("storage"));
                }, Qt::QueuedConnection);
                break;
            }
    }
}

void MessageListView::actOnAttachment(const Message &message, const ChatRowHit &hit) {
    const QString &action = hit.action;
    if (action.startsWith(QLatin1String("voice-"))) {
        // A voice action's value is not an attachment id; for seeking it is the position. The
        // message's first audio attachment is used instead.
        const auto audio = std::find_if(message.attachments.begin(), message.attachments.end(),
                                        [](const AttachmentRef &attachment) {
                                            return attachment.mime.startsWith(QLatin1String("audio/"));
                                        });
        if (audio == message.attachments.end())
            return;
        VoiceTrack *track = voiceTrack(message, *audio);
        if (action == QLatin1String("voice-play"))
            _state.detach(track->toggle(this), "voice: ");
        else if (action == QLatin1String("voice-seek"))
            track->seekTo(hit.value.toLongLong());
        else if (action == QLatin1String("voice-speed"))
            track->nextRate();
        return;
    }
    // For the other actions the value names the attachment. An id that the message does not hold
    // ends the action quietly.
    const qint64 id = hit.value.toLongLong();
    const auto found = std::find_if(message.attachments.begin(), message.attachments.end(),
                                    [id](const AttachmentRef &attachment) { return attachment.id == id; });
    if (found == message.attachments.end())
        return;
    if (action == QLatin1String("photo"))
        _state.detach(showPhotoAttachment(this, _state, *found, message), "photo viewer: ");
    else if (action == QLatin1String("video"))
        _state.detach(showVideo(this, _state, *found, message), "video player: ");
    else if (action == QLatin1String("pdf"))
        _state.detach(showPdf(this, _state, *found, message), "pdf viewer: ");
    else
        _state.detach(saveWithRunner(this, _state, *found), "save: ");
}

// Shared by tapped reactions, the hover bar and the emoji picker. The coroutine owns copies of its
// arguments and so does not depend on the caller's message.
void MessageListView::react(const Message &message, const QString &emoji) {
    AppState *state = &_state;
    _state.detach(
        [](QPointer<MessageListView> view, AppState *state, Message message, QString emoji) -> QCoro::Task<> {
            std::function<QCoro::Task<>()> toggle = [state, message, emoji] {
                return state->toggleReaction(message, emoji);
            };
            co_await runAction(view.data(), toggle);
        }(this, state, message, emoji),
        "reaction: ");
}

void MessageListView::pickReaction(const Message &message) {
    _state.detach(
        [](QPointer<MessageListView> view, Message message) -> QCoro::Task<> {
            const std::optional<QString> emoji = co_await pickEmoji(view.data());
            // The view may have been destroyed while the picker was open, so it is checked again
            // after the wait.
            if (emoji && view)
                view->react(message, *emoji);
        }(this, message),
        "pick reaction: ");
}

bool MessageListView::viewportEvent(QEvent *event) {
    // No mouse move arrives once the pointer is outside. A point at (-1, -1) lies outside the view
    // and therefore ends the hover.
    if (event->type() == QEvent::Leave)
        hoverAt(QPoint(-1, -1));
    return QAbstractScrollArea::viewportEvent(event);
}

// Finds the actionable bubble under the pointer and informs the hover bar only when that bubble
// changes, so moving within one bubble costs no new bar.
void MessageListView::hoverAt(const QPoint &point) {
    const qsizetype row = viewport()->rect().contains(point) ? rowAtPoint(point) : -1;
    std::optional<QRect> bubble;
    if (row >= 0) {
        const Message &message = messageAt(row);
        // Only a stored, sent and living message has actions.
        const bool actionable = message.id > 0 && message.sendState == SendState::sent && !message.isDeleted() &&
                                !message.isSystem() && !message.isAlert();
        if (actionable)
            bubble = pieceOf(row).bubbleRect();
        if (bubble)
            bubble = bubble->translated(rowRect(row).topLeft());
        // The row spans the full width, so being in it is not enough; the space beside the bubble
        // counts as no hover.
        if (bubble && !bubble->contains(point))
            bubble.reset();
    }
    const QString key = bubble ? _rows[row].key : QString();
    if (key == _hoverKey)
        return;
    // The bubble left behind is reported before the new one is entered, also when the pointer
    // moves straight from one to the other.
    if (!_hoverKey.isEmpty())
        _hover->leave();
    _hoverKey = key;
    if (!bubble)
        return;
    // Copied because the bar may be built later, when this row number or the message list may have
    // changed.
    const Message message = messageAt(row);
    const bool mine = message.senderId && _state.me() && *message.senderId == _state.me()->id;
    _hover->enter(key, *bubble, mine, [this, message](std::function<void()> close) { return hoverBar(message, close); });
}

// Keeps the shown bar at its bubble after scrolling or a refresh. It goes by the key the bar
// itself reports, which may differ from the bubble now under the pointer.
void MessageListView::followHover() {
    const QString key = _hover->shownKey();
    if (key.isEmpty())
        return;
    for (qsizetype row = 0; row < _rows.size(); ++row) {
        if (_rows[row].key != key)
            continue;
        const Message &message = messageAt(row);
        // A message that was deleted (or whose send failed) meanwhile loses its bar.
        if (message.isDeleted() || message.sendState != SendState::sent)
            break;
        const QRect rect = rowRect(row);
        // The bar follows as long as part of the row is in view. Otherwise control falls through
        // to the end, where the bar is told that it has no bubble any more.
        if (const std::optional<QRect> bubble = pieceOf(row).bubbleRect();
            bubble && rect.intersects(viewport()->rect())) {
            _hover->follow(key, bubble->translated(rect.topLeft()));
            return;
        }
        break;
    }
    _hover->follow(key, std::nullopt);
}

// Builds the bar for one message. No parent is set here, so whoever asked for the widget has to
// take it over.
QWidget *MessageListView::hoverBar(const Message &message, const std::function<void()> &close) {
    QSet<QString> mine;
    const qint64 me = _state.me() ? _state.me()->id : 0;
    for (const Reaction &reaction : message.reactions)
        if (reaction.userIds.contains(me))
            mine.insert(reaction.emoji);
    const qint64 id = message.id;
    ReactionBar::Handlers handlers;
    // The handlers run long after this method has returned, so they hold their own copies. Each
    // closes the bar before it acts, so that a picker or sheet does not open with the bar still
    // showing.
    handlers.onReact = [this, close, message](const QString &emoji) {
        close();
        react(message, emoji);
    };
    handlers.onMore = [this, close, message] {
        close();
        pickReaction(message);
    };
    handlers.onReply = [this, close, id] {
        close();
        Q_EMIT replyRequested(id);
    };
    handlers.onMoreActions = [this, close, id] {
        close();
        Q_EMIT actionsRequested(id);
    };
    return new ReactionBar(_state.frequentReactions(), mine, handlers);
}
