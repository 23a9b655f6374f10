/*
 * Lets a user enter a group call, from a button or from the banner over a conversation.
 * callGroup() joins the call that the service lists for the conversation, or else starts one,
 * first asking whom to ring if there are too many candidates. That question is the
 * GroupCallChooser page, whose answer goes through the overlay host as a QVariant and comes back
 * from chooseGroupRing() as an optional list. GroupCallBanner follows the service's changes and
 * shows its bar while a call runs that the user isn't in; a tap leads back to callGroup().
 */
#include "calls/ui/group_call_entry.h"

#include "calls/call_service.h"
#include "calls/ui/call_colors.h"
#include "calls/ui/call_journal.h"
#include "l10n/l10n.h"
#include "screens/contacts/person_row.h"
#include "screens/home/chat_text.h"
#include "state/app_state.h"
#include "toolkit/elided_text.h"
#include "toolkit/focus_ring.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/chat_list_parts.h"
#include "widgets/common.h"
#include "widgets/elided_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

// The conversation is taken by value, so the coroutine frame holds its own copy while it is
// suspended. Without a call service or a logged-in user nothing happens.
QCoro::Task<> callGroup(QWidget *context, AppState &state, Conversation conversation, bool video) {
    CallService *calls = state.calls();
    if (!calls || !state.loggedIn())
        co_return;
    const qint64 conversationId = conversation.id;
    // A running call is joined whatever its kind: the video wish isn't passed on, only the two ids
    // are.
    if (const auto running = calls->groupCalls.find(conversationId); running != calls->groupCalls.end()) {
        // The call id is copied out, as the iterator may not survive a change of groupCalls during
        // the wait. The callable is a local of the coroutine, so it lives until the co_await is
        // over.
        const std::function<QCoro::Task<>()> join = [calls, conversationId, callId = running->second.id] {
            return calls->joinGroupCall(conversationId, callId);
        };
        co_await runAction(context, join);
        co_return;
    }
    const QList<Member> candidates = groupCallCandidates(conversation, state.me()->id);
    // Stays unset when no chooser is needed, and startGroupCall gets it that way. An unset value
    // is thus different from an empty list, which ends the action below.
    std::optional<QList<qint64>> ring;
    if (groupCallNeedsChooser(candidates.size())) {
        QPointer<QWidget> asked(context);
        ring = co_await chooseGroupRing(context, candidates, groupRingLimit);
        // The chooser may stay open for long, and meanwhile the asking widget can be deleted or
        // hidden. No call is started then, nor after a dismissed or empty choice; the raw context
        // is used again only after this check.
        if (!ring || ring->isEmpty() || !asked || !asked->isVisible())
            co_return;
    }
    const std::function<QCoro::Task<>()> start = [calls, conversationId, ring, video] {
        return calls->startGroupCall(conversationId, ring, video);
    };
    co_await runAction(context, start);
}

// Returns false only when a new id finds no free place. With a limit of 2 and 5 and 7 chosen,
// adding 9 fails and changes nothing, adding 5 again succeeds, and removing 5 leaves 7.
bool GroupRingChoice::set(qint64 userId, bool chosen) {
    if (!chosen) {
        _chosen.removeAll(userId);
        return true;
    }
    // Comes before the limit test, so that an id already chosen is accepted even when the
    // selection is full.
    if (_chosen.contains(userId))
        return true;
    if (_chosen.size() >= _limit)
        return false;
    _chosen << userId;
    return true;
}

namespace {

// The floating extended button of the chooser: a phone glyph and the label on the primary colour.
KitButton *ringButton(const QString &label) {
    auto *button = new KitButton(label, KitButton::Style::filled);
    button->setLeadingIcon(QStringLiteral("call"));
    button->setObjectName(QStringLiteral("call-choose-go"));
    button->setAccessibleName(label);
    return button;
}

} // namespace

GroupCallChooser::GroupCallChooser(QList<Member> candidates, int limit, QWidget *parent)
    : QWidget(parent), _candidates(std::move(candidates)), _choice(limit) {
    setObjectName(QStringLiteral("call-choose-page"));
    const Theme &theme = Theme::current();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 0);
    auto *back = new RoundButton(QStringLiteral("arrow_back"), trIn(this, QStringLiteral("back")), false);
    back->setObjectName(QStringLiteral("call-choose-back"));
    // Going back answers with an invalid QVariant, which chooseGroupRing() turns into no choice.
    connect(back, &QAbstractButton::clicked, this, [this] { toolkit::OverlayHost::finish(this, QVariant()); });
    bar->addWidget(back);
    auto *title = new ElidedLabel(trIn(this, QStringLiteral("call_group_choose_title")));
    title->setFont(theme.font(TextStyle::titleLarge));
    title->setColor(theme.color(ColorRole::onSurface));
    title->setAccessibleName(title->text());
    bar->addWidget(title, 1);
    outer->addLayout(bar);

    auto *body = new ElidedLabel(
        trIn(this, QStringLiteral("call_group_choose_body"), {{QStringLiteral("n"), QString::number(limit)}}));
    body->setMaxLines(3);
    body->setFont(theme.font(TextStyle::bodyMedium));
    body->setColor(theme.color(ColorRole::onSurfaceVariant));
    auto *bodyBox = new QHBoxLayout;
    bodyBox->setContentsMargins(20, 4, 20, 8);
    bodyBox->addWidget(body);
    outer->addLayout(bodyBox);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    _rows = new QVBoxLayout(list);
    _rows->setContentsMargins(0, 0, 0, 96);  // the floating button never covers the last row
    _rows->setSpacing(0);
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);

    // The button floats over the list in a holder of its own; the list ends
    // with 96 free pixels so that it covers no row.
    _floating = new QWidget(this);
    auto *floating = new QVBoxLayout(_floating);
    floating->setContentsMargins(0, 0, 0, 0);
    _ring = ringButton(trIn(this, QStringLiteral("call_group_ring")));
    floating->addWidget(_ring);
    // The overlay's answer is a single QVariant, so the ids are packed into a QVariantList, and
    // chooseGroupRing() unpacks them. showRows() hides this button while nobody is chosen.
    connect(_ring, &QAbstractButton::clicked, this, [this] {
        QVariantList ids;
        for (const qint64 id : _choice.chosen())
            ids << id;
        toolkit::OverlayHost::finish(this, ids);
    });
    // Comes last because showRows() uses _rows, _floating and _ring.
    showRows();
}

// Makes the rows anew from _candidates and _choice. The focus moves to the new row with the old
// one's object name, so that ticking by keyboard doesn't lose its place.
void GroupCallChooser::showRows() {
    const QWidget *now = QApplication::focusWidget();
    const QString focused = now && isAncestorOf(now) ? now->objectName() : QString();
    // A layout doesn't own the widgets of its items, so both are deleted; for the stretch the
    // widget is null, which delete accepts. The rows go at once, so this must not run inside a
    // row's own click.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Member &member : _candidates) {
        PersonRow::Spec spec;
        spec.user.id = member.userId;
        spec.user.username = member.username;
        spec.user.displayName = member.displayName;
        spec.user.badge = member.badge;
        const bool ticked = _choice.contains(member.userId);
        spec.selected = ticked;
        // Keeps the tick state as it was drawn. Two taps on the same drawing therefore both ask
        // for the same new state and don't cancel each other.
        spec.onTap = [this, id = member.userId, ticked] {
            // The rows are drawn anew after the click that changed them.
            QMetaObject::invokeMethod(this, [this, id, ticked] {
                // At the limit set() refuses and the selection stays; the redraw then shows the
                // row unticked again.
                _choice.set(id, !ticked);
                showRows();
            }, Qt::QueuedConnection);
        };
        auto *row = new PersonRow(std::move(spec));
        row->setObjectName(QStringLiteral("call-choose-%1").arg(member.userId));
        _rows->addWidget(row);
    }
    _rows->addStretch();
    _floating->setVisible(!_choice.chosen().isEmpty());
    placeRingButton();
    if (!focused.isEmpty())
        if (auto *again = findChild<QWidget *>(focused)) {
            // A layout shows newly added widgets only later, and a widget that isn't visible yet
            // doesn't take the focus at once.
            again->show();
            again->setFocus();
        }
}

// No layout manages the button's holder, so it is placed by hand, 16 pixels from the right and
// bottom edges. On a page of 400 by 800, a hint of 160 by 48 is raised to 160 by 56 and put at
// 224, 728. It then reaches 72 pixels up from the bottom, within the 96 that the list leaves free;
// a taller button needs a larger margin there.
void GroupCallChooser::placeRingButton() {
    const QSize hint = _ring->sizeHint().expandedTo(QSize(0, 56));
    _floating->setGeometry(width() - hint.width() - 16, height() - hint.height() - 16, hint.width(), hint.height());
    _floating->raise();
}

void GroupCallChooser::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeRingButton();
}

// Shows the chooser and waits for its answer. The result is unset when there is no overlay host,
// when the page closes without an answer, or after the back button.
QCoro::Task<std::optional<QList<qint64>>> chooseGroupRing(QWidget *context, QList<Member> candidates, int limit) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    if (!host)
        co_return std::nullopt;
    auto *chooser = new GroupCallChooser(std::move(candidates), limit);
    toolkit::OverlayHost::Options options;
    options.kind = toolkit::OverlayHost::Kind::page;
    const std::optional<QVariant> answer = co_await host->show(chooser, options);
    if (!answer || !answer->isValid())
        co_return std::nullopt;
    QList<qint64> ids;
    for (const QVariant &id : answer->toList())
        ids << id.toLongLong();
    co_return ids;
}

namespace {

// The banner's tappable bar: the glyph, up to two lines of text and "join" on the right, in white on green.
class GroupCallBar : public QAbstractButton {
public:
    GroupCallBar(const QString &glyph, const QString &text, const QString &join, QWidget *parent = nullptr)
        : QAbstractButton(parent), _glyph(glyph), _join(join) {
        setText(text);
        setObjectName(QStringLiteral("group-call-banner"));
        // The join word is painted and not a widget, so a screen reader learns of it only through
        // this name.
        setAccessibleName(text + QStringLiteral(" · ") + join);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    bool hasHeightForWidth() const override { return true; }
    // Uses the same font, text width and limit of two lines as paintEvent(), or the painted text
    // would not fit the height. With lines of 20 pixels, one line gives 40 and is raised to 44,
    // while two give 60.
    int heightForWidth(int width) const override {
        const QFontMetricsF metrics(textFont());
        const int lines = toolkit::elidedLines(text(), textFont(), textWidth(width), 2).size();
        return std::max(44, int(std::ceil(lines * metrics.lineSpacing())) + 20);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), callColors::accept);
        toolkit::paintIcon(painter, QRectF(16, (height() - 20) / 2.0, 20, 20), _glyph, Qt::white);
        const QFont font = textFont();
        const qreal lineHeight = QFontMetricsF(font).lineSpacing();
        const int lines = toolkit::elidedLines(text(), font, textWidth(width()), 2).size();
        // Centres the block of lines by its real height: two lines of 20 in a bar of 60 start at
        // 10.
        const QRectF box(44, (height() - lines * lineHeight) / 2.0, textWidth(width()), lines * lineHeight);
        toolkit::drawElidedLines(painter, box, text(), font, Qt::white, 2);
        painter.setFont(joinFont());
        painter.setPen(Qt::white);
        painter.drawText(QRectF(width() - joinWidth() - 16, 0, joinWidth(), height()), Qt::AlignVCenter | Qt::AlignRight,
                         _join);
        QPainterPath outline;
        outline.addRect(QRectF(rect()).adjusted(2, 2, -2, -2));
        toolkit::paintFocusRing(painter, *this, outline);
    }

private:
    QFont textFont() const { return Theme::current().font(TextStyle::bodyMedium); }
    QFont joinFont() const {
        QFont font = Theme::current().font(TextStyle::labelLarge);
        font.setBold(true);
        return font;
    }
    qreal joinWidth() const { return QFontMetricsF(joinFont()).horizontalAdvance(_join) + 2; }
    // Leaves out 44 pixels for the glyph's side and 28 beside the join word, 16 of them its right
    // margin and 12 the gap. At a width of 320 and a join width of 40 the text gets 208 and ends
    // at 252, and the word begins at 264. A very narrow bar still counts 40 for the text.
    qreal textWidth(int width) const { return std::max<qreal>(40, width - 44 - joinWidth() - 28); }

    QString _glyph;
    QString _join;
};

// As a free function it keeps its arguments in the coroutine frame, so the request doesn't touch
// the banner, which may be deleted meanwhile. The pointer is null if the service has gone before
// the start.
QCoro::Task<> refreshOf(QPointer<CallService> calls, qint64 conversationId) {
    if (calls)
        co_await calls->refreshGroupCall(conversationId);
}

} // namespace

GroupCallBanner::GroupCallBanner(AppState &state, Conversation conversation, QWidget *parent)
    : QWidget(parent), _state(state), _calls(state.calls()), _conversation(std::move(conversation)) {
    setObjectName(QStringLiteral("group-call-banner-slot"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_calls)
        connect(_calls, &CallService::changed, this, &GroupCallBanner::rebuild);
    // This only queues the request; the rebuild() after it draws at once what the service already
    // knows, and the changed signal redraws the bar later.
    refresh();
    rebuild();
}

// Asks the service again only for another conversation. The same one with new data just replaces
// the copy and redraws.
void GroupCallBanner::setConversation(Conversation conversation) {
    const bool other = conversation.id != _conversation.id;
    _conversation = std::move(conversation);
    if (other)
        refresh();
    rebuild();
}

void GroupCallBanner::refresh() {
    // After the drawing pass under way.
    QMetaObject::invokeMethod(this, [this] {
        // The id is read when the queued call runs, so after a quick switch the request is for the
        // conversation now shown.
        _state.detach(refreshOf(_calls, _conversation.id), "call: group call banner: ");
    }, Qt::QueuedConnection);
}

void GroupCallBanner::rebuild() {
    // The pointer is cleared right after the delete because the returns below leave without a new
    // bar; otherwise the next rebuild would delete the same one twice.
    delete _bar;
    _bar = nullptr;
    if (!_calls)
        return;
    const auto running = _calls->groupCalls.find(_conversation.id);
    if (running == _calls->groupCalls.end())
        return;
    const GroupCallSummary &summary = running->second;
    // Only the user's own live call with the same id hides the bar. During a call elsewhere it
    // stays, and once the phase is ended it shows again, even if call is still set.
    const bool inIt = _calls->phase != CallPhase::idle && _calls->phase != CallPhase::ended && _calls->call &&
                      _calls->call->id == summary.id;
    if (inIt)
        return;
    const QLocale here = locale();
    const qsizetype count = summary.participants.size();
    const QString people = count == 1 ? l10n::tr(here, QStringLiteral("call_group_count_one"))
                                      : l10n::tr(here, QStringLiteral("call_group_count"),
                                                 {{QStringLiteral("n"), QString::number(count)}});
    const QString what =
        l10n::tr(here, summary.video ? QStringLiteral("call_group_banner_video") : QStringLiteral("call_group_banner"));
    _bar = new GroupCallBar(summary.video ? QStringLiteral("videocam") : QStringLiteral("call"),
                            what + QStringLiteral(" · ") + people, l10n::tr(here, QStringLiteral("call_group_join")),
                            this);
    // callGroup() finds the running call by the conversation's id and joins it, where the video
    // argument has no effect.
    connect(_bar, &QAbstractButton::clicked, this, [this] {
        _state.detach(callGroup(this, _state, _conversation, false), "call: group call banner: ");
    });
    layout()->addWidget(_bar);
}
