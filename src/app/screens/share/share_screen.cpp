/*
 * Shows what another app shared and sends it to the conversation that is tapped. The pending share
 * comes from ShareIntentService into _share, and its text into _typed, which then follows the
 * message field. _rebuild() renews preview, list and layout in that order; typing, searching and
 * changes of AppState renew only the parts they touch. A tap runs _sendTo(), which checks the file
 * sizes, sends, clears the pending share and leaves for the conversation. While _sending is set,
 * rows are disabled and a newly arrived share waits.
 */
#include "screens/share/share_screen.h"

#include "l10n/l10n.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/router.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/elided_label.h"
#include "widgets/emoji_panel.h"
#include "widgets/emoji_pill.h"
#include "widgets/formatters.h"
#include "widgets/level_tag.h"
#include "widgets/text_label.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace std::chrono_literals;
using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Limits the names in the preview, not what is sent.
constexpr int sharedFilesShown = 5;
constexpr int shareMessageMaxLength = 10000;

// A conversation to send the share to: its avatar, its title and a send icon; a tap, Enter or Space sends.
class ShareTargetRow : public QAbstractButton {
public:
    explicit ShareTargetRow(QWidget *parent = nullptr) : QAbstractButton(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Makes Qt repaint the row when the pointer enters or leaves; the hover tint below depends
        // on it.
        setAttribute(Qt::WA_Hover);
    }
    // The vertical policy is fixed, so this hint is the height of the row. The constant size
    // serves until a layout is set.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 56); }

protected:
    // Paints just the tint behind the child widgets. Focus wins over hover with the stronger tint,
    // and a disabled row gets none, which shows that a tap would do nothing.
    void paintEvent(QPaintEvent *) override {
        if (!isEnabled() || (!hasFocus() && !underMouse()))
            return;
        QColor state = Theme::current().color(ColorRole::onSurface);
        state.setAlphaF(hasFocus() ? 0.12 : 0.08);
        QPainter(this).fillRect(rect(), state);
    }
};

QString sharedFileIcon(const QString &name) {
    const QString mime = AppState::mimeFor(name);
    if (mime.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("movie");
    if (mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("audiotrack");
    return QStringLiteral("insert_drive_file");
}

} // namespace

// Keeps the order of the input and leaves out system conversations. The search ignores case and
// outer spaces and matches anywhere in the title, so " Ann " finds "Joanna"; a blank search lets
// the rest through.
QList<Conversation> shareTargets(const QList<Conversation> &sorted, qint64 myId, const QString &search) {
    const QString needle = search.trimmed().toLower();
    QList<Conversation> targets;
    for (const Conversation &conversation : sorted) {
        if (conversation.isSystem())
            continue;
        if (!needle.isEmpty() && !conversation.displayTitle(myId).toLower().contains(needle))
            continue;
        targets.append(conversation);
    }
    return targets;
}

// With the search field shown, the preview gets at most half of the height and leaves at least 80
// for the field and the list. Of 400 it may take 200, of 120 only 40, and of 60 nothing. Without
// the search field it may take everything.
int sharePreviewLimit(int available, bool searchShown, bool cramped) {
    if (!searchShown)
        return available;
    if (cramped)
        return 0;
    return std::max(0, std::min(available - 80, available / 2));
}

// A single file carries the text as its caption. With several files, or none, the text becomes a
// message of its own, so one of the two fields is empty in either case.
ShareSending shareSending(qsizetype fileCount, const QString &text) {
    if (fileCount == 1)
        return {text, {}};
    return {{}, text};
}

ShareScreen::ShareScreen(AppState &state, toolkit::Router *router, QWidget *parent)
    : QWidget(parent), _state(state), _router(router) {
    setObjectName(QStringLiteral("share-screen"));
    const QLocale here = locale();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _topBar = new QWidget(this);
    _topBar->setFixedHeight(56);
    auto *bar = new QHBoxLayout(_topBar);
    bar->setContentsMargins(8, 4, 16, 4);
    bar->setSpacing(8);
    QToolButton *close = makeBackArrow(l10n::tr(here, QStringLiteral("cancel")), _topBar);
    close->setObjectName(QStringLiteral("share-close"));
    close->setIcon(toolkit::icon(QStringLiteral("close"), Theme::current().color(ColorRole::onSurface)));
    connect(close, &QToolButton::clicked, this, [this] { _close(); });
    bar->addWidget(close);
    bar->addWidget(plainTextLabel(l10n::tr(here, QStringLiteral("share_with")), TextStyle::titleLarge, ColorRole::onSurface), 1);
    column->addWidget(_topBar);

    _nothing = plainTextLabel(l10n::tr(here, QStringLiteral("share_nothing")), TextStyle::bodyLarge, ColorRole::onSurfaceVariant);
    _nothing->setObjectName(QStringLiteral("share-nothing"));
    _nothing->setAlignment(Qt::AlignCenter);
    // This label and the body below both stretch over the rest of the screen; _rebuild() shows one
    // of them at a time.
    column->addWidget(_nothing, 1);

    _body = new QWidget(this);
    auto *body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    _preview = new QScrollArea(_body);
    _preview->setObjectName(QStringLiteral("share-preview"));
    _preview->setFrameShape(QFrame::NoFrame);
    _preview->setWidgetResizable(true);
    auto *previewContent = new QWidget;
    _previewColumn = new QVBoxLayout(previewContent);
    _previewColumn->setContentsMargins(16, 8, 16, 8);
    _previewColumn->setSpacing(6);
    _preview->setWidget(previewContent);
    body->addWidget(_preview);

    _search = new QLineEdit(_body);
    _search->setObjectName(QStringLiteral("share-search"));
    _search->setPlaceholderText(l10n::tr(here, QStringLiteral("share_search")));
    _search->setAccessibleName(_search->placeholderText());
    _search->addAction(toolkit::icon(QStringLiteral("search"), Theme::current().color(ColorRole::onSurfaceVariant)),
                       QLineEdit::LeadingPosition);
    // Focus decides whether the field may stay on a low screen, so eventFilter() has to see it
    // come and go.
    _search->installEventFilter(this);
    connect(_search, &QLineEdit::textChanged, this, [this] { _rebuildList(); });
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 8, 16, 8);
    searchRow->addWidget(_search);
    body->addLayout(searchRow);

    _progress = new QProgressBar(_body);
    _progress->setObjectName(QStringLiteral("share-progress"));
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(4);
    body->addWidget(_progress);

    _list = new QScrollArea(_body);
    _list->setObjectName(QStringLiteral("share-targets"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setWidgetResizable(true);
    auto *listContent = new QWidget;
    _listColumn = new QVBoxLayout(listContent);
    _listColumn->setContentsMargins(0, 0, 0, 0);
    _listColumn->setSpacing(0);
    _list->setWidget(listContent);
    body->addWidget(_list, 1);
    _noResults = plainTextLabel(l10n::tr(here, QStringLiteral("no_results")), TextStyle::bodyLarge, ColorRole::onSurfaceVariant);
    _noResults->setObjectName(QStringLiteral("share-no-results"));
    _noResults->setAlignment(Qt::AlignCenter);
    body->addWidget(_noResults, 1);
    column->addWidget(_body, 1);

    ShareIntentService &service = ShareIntentService::instance();
    // Taken before the first _rebuild(), which fills the message field from _typed and shows the
    // body only when there is a share.
    _share = service.pending();
    _typed = _share ? _share->text : QString();
    _listener = service.listen([this] { _onShare(); });
    // Titles, order and members can change while the screen is open. _rebuildList() compares
    // first, so frequent signals do not disturb the rows.
    connect(&_state, &AppState::changed, this, [this] { _rebuildList(); });
    _rebuild();
}

// The service holds a callback that captures this screen; left registered, it would call into a
// destroyed object.
ShareScreen::~ShareScreen() { ShareIntentService::instance().unlisten(_listener); }

// Files can go without a word, but a share without files needs text other than spaces.
bool ShareScreen::_ready() const { return _share && (!_share->files.isEmpty() || !_text().isEmpty()); }

// Trimmed on reading only. _typed keeps the spaces, so a rebuilt field shows exactly what was
// entered.
QString ShareScreen::_text() const { return _typed.trimmed(); }

// The layout comes last because it measures the content that _rebuildPreview() has just put in
// place.
void ShareScreen::_rebuild() {
    _nothing->setVisible(!_share);
    _body->setVisible(bool(_share));
    _rebuildPreview();
    _rebuildList();
    _refreshLayout();
}

void ShareScreen::_rebuildPreview() {
    // takeAt() hands over the item but does not delete its widget, so both are deleted here. The
    // message field goes with them, hence the reset of _pill below.
    while (QLayoutItem *item = _previewColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _pill = nullptr;
    if (!_share)
        return;
    const QLocale here = locale();
    const Theme &theme = Theme::current();
    const qsizetype count = _share->files.size();
    for (qsizetype i = 0; i < std::min<qsizetype>(count, sharedFilesShown); ++i) {
        const QString name = _share->files.at(i).name();
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        auto *icon = new QLabel(row);
        icon->setPixmap(toolkit::icon(sharedFileIcon(name), theme.color(ColorRole::onSurfaceVariant)).pixmap(24, 24));
        line->addWidget(icon);
        auto *label = new ElidedLabel(name, row);
        label->setObjectName(QStringLiteral("share-file-%1").arg(i));
        label->setColor(theme.color(ColorRole::onSurface));
        // The width of a long name is ignored by the layout, so the label is elided instead of
        // widening the preview.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(label, 1);
        _previewColumn->addWidget(row);
    }
    // Eight files give five names and a line for the other 3.
    if (count > sharedFilesShown) {
        QLabel *more = plainTextLabel(
            l10n::tr(here, QStringLiteral("share_more_files"), {{QStringLiteral("n"), QString::number(count - sharedFilesShown)}}),
            TextStyle::bodySmall, ColorRole::onSurfaceVariant);
        more->setObjectName(QStringLiteral("share-more-files"));
        _previewColumn->addWidget(more);
    }
    // Several files without text get no message field. The test looks at the text that came with
    // the share, not at _typed, so the field does not vanish when its text is deleted.
    if (count <= 1 || !_share->text.isEmpty()) {
        EmojiPill::Inputs inputs;
        inputs.background = theme.color(ColorRole::surfaceContainerHigh);
        inputs.textColour = theme.color(ColorRole::onSurface);
        inputs.iconColour = theme.color(ColorRole::onSurfaceVariant);
        inputs.emojiOpen = _emojiOpen;
        inputs.onToggle = [this] { _toggleEmoji(); };
        inputs.hint = l10n::tr(here, count > 0 ? QStringLiteral("share_caption") : QStringLiteral("type_message"));
        inputs.maxLines = 4;
        _pill = new EmojiPill(inputs);
        QPlainTextEdit *field = _pill->field();
        field->setObjectName(QStringLiteral("share-message"));
        field->setAccessibleName(inputs.hint);
        field->setPlainText(_typed);
        field->moveCursor(QTextCursor::End);
        // Connected after the text was set, so filling the field does not count as typing.
        connect(field, &QPlainTextEdit::textChanged, this, [this, field] {
            _typed = field->toPlainText();
            // The field grows with its lines.
            QTimer::singleShot(0, this, [this] { _refreshLayout(); });
            // Rows follow whether the share can go.
            const bool enabled = _ready() && !_sending;
            for (ShareTargetRow *row : _list->widget()->findChildren<ShareTargetRow *>())
                row->setEnabled(enabled);
        });
        _previewColumn->addWidget(_pill);
    }
    // The lower end first: the message field under the files.
    QTimer::singleShot(0, this, [preview = QPointer<QScrollArea>(_preview)] {
        // The scroll range is settled only once the layout has run, so the maximum is read one
        // pass of the event loop later.
        if (preview)
            preview->verticalScrollBar()->setValue(preview->verticalScrollBar()->maximum());
    });
}

void ShareScreen::_rebuildList() {
    if (!_share)
        return;
    const qint64 myId = _state.me() ? _state.me()->id : 0;
    const QList<Conversation> targets = shareTargets(_state.sortedConversations(), myId, _search->text());
    // Rebuilt only when what it shows changed, so that a row keeps its focus.
    QStringList shown;
    // The id tells conversations with equal titles apart. An entry such as "12:Ann" changes with a
    // new title, and the list as a whole with a new order.
    for (const Conversation &conversation : targets)
        shown.append(QString::number(conversation.id) + u':' + conversation.displayTitle(myId));
    const bool enabled = _ready() && !_sending;
    // The same rows may still have to be switched on or off, as when a sending starts or ends.
    if (shown == _list->property("shown").toStringList()) {
        for (ShareTargetRow *row : _list->widget()->findChildren<ShareTargetRow *>())
            row->setEnabled(enabled);
        return;
    }
    _list->setProperty("shown", shown);
    // The stretch at the end is an item without a widget; deleting a null pointer does nothing.
    while (QLayoutItem *item = _listColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const Theme &theme = Theme::current();
    for (const Conversation &conversation : targets) {
        // A group has no single counterpart, so it gets neither a user id for the avatar nor one
        // for the tag beside the name.
        const std::optional<Member> peer = conversation.isGroup() ? std::nullopt : conversation.other(myId);
        AvatarSpec spec;
        spec.name = conversation.displayTitle(myId);
        spec.radius = 20;
        spec.group = conversation.isGroup();
        spec.conversationId = conversation.id;
        if (peer)
            spec.userId = peer->userId;
        auto *row = new ShareTargetRow;
        row->setObjectName(QStringLiteral("share-to-%1").arg(conversation.id));
        row->setAccessibleName(spec.name);
        row->setEnabled(enabled);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 8, 16, 8);
        line->setSpacing(16);
        line->addWidget(new Avatar(spec));
        line->addWidget(new NameWithTag(spec.name, theme.font(TextStyle::bodyLarge),
                                        peer ? std::optional<qint64>(peer->userId) : std::nullopt, QString(), 11),
                        1);
        auto *send = new QLabel(row);
        send->setPixmap(toolkit::icon(QStringLiteral("send"), theme.color(ColorRole::primary)).pixmap(24, 24));
        line->addWidget(send);
        // Lets clicks on the avatar, the name or the icon fall through to the row, which is the
        // button. It has to follow the last child added, as later ones would be missed.
        for (QWidget *part : row->findChildren<QWidget *>())
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The conversation belongs to a local list, so the tap keeps the id alone.
        const qint64 id = conversation.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { _state.detach(_sendTo(id), "share: "); });
        _listColumn->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    _listColumn->addStretch();
    _list->setVisible(!targets.isEmpty());
    _noResults->setVisible(targets.isEmpty());
}

// Divides the height between the parts, and runs again on show, on resize, on a change of focus in
// the search, while typing and when the emoji panel opens or closes.
void ShareScreen::_refreshLayout() {
    const bool cramped = crampedByKeyboard(window()->height(), 0);
    // Done before the return below, so that the bar also adapts when there is nothing to share.
    _topBar->setVisible(!cramped);
    if (!_share)
        return;
    const int panel = _panel ? _panel->height() : 0;
    const int available = std::max(0, height() - (cramped ? 0 : _topBar->sizeHint().height()) - panel);
    // A field in use stays even below 180, since hiding it would take the focus away in the middle
    // of typing.
    const bool searchShown = available >= 180 || _search->hasFocus();
    _search->setVisible(searchShown);
    // As high as its content, within the limit; the rest goes to the list.
    const int content = _preview->widget()->sizeHint().height();
    // With 400 available and the search shown, content 300 high is cut to 200 and scrolls, while
    // content 150 high gets its full height.
    _preview->setFixedHeight(std::min(content, sharePreviewLimit(available, searchShown, cramped)));
    _progress->setVisible(_sending && available > 100);
}

// The screen can be shown more than once, but registers for the back action only while no
// registration is active.
void ShareScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!_backRegistration.active())
        _backRegistration = toolkit::BackDispatcher::of(this).add([this] { return _back(); },
                                                                  toolkit::BackDispatcher::router + 1);
    _refreshLayout();
}

void ShareScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _refreshLayout();
}

// Only watches: the event still goes on to the search field.
bool ShareScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _search && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        _refreshLayout();
    return QWidget::eventFilter(watched, event);
}

// A share that arrives during sending is not lost: it stays pending in the service, and _sendTo()
// calls this again when it is done.
void ShareScreen::_onShare() {
    const std::shared_ptr<const SharedContent> pending = ShareIntentService::instance().pending();
    if (_sending || !pending || !isVisible())
        return;
    _share = pending;
    // Replaces whatever was typed for the earlier share, and must precede _rebuild(), which puts
    // it into the field.
    _typed = pending->text;
    _list->setProperty("shown", QStringList());
    _rebuild();
}

// Runs as a coroutine that can outlast the screen. After each wait it therefore checks whether the
// screen still exists before touching a member.
QCoro::Task<> ShareScreen::_sendTo(qint64 conversationId) {
    // The flag goes up before the lengths are asked: a second tap meanwhile sends nothing.
    if (!_share || _sending || !_ready())
        co_return;
    _sending = true;
    _rebuildList();
    _refreshLayout();
    const QPointer<ShareScreen> self(this);
    // Keeps the files alive until the end and remembers which share this is, even if the service
    // receives another one meanwhile.
    const std::shared_ptr<const SharedContent> share = _share;
    // The sending below uses this pointer and copies, so it does not depend on the screen.
    AppState *state = &_state;
    // Shared by the ways out that leave the screen open, so that rows and progress bar come back
    // in each of them.
    const auto done = [self] {
        if (!self)
            return;
        self->_sending = false;
        self->_rebuildList();
        self->_refreshLayout();
    };
    // All lengths are checked before anything is sent: one file over its limit stops the whole
    // share, and no part of it has gone out.
    for (const OutgoingFile &file : share->files) {
        qint64 length = 0;
        try {
            length = co_await file.length();
        } catch (const std::exception &) {
            // A length that cannot be read becomes negative and ends in the same message as a file
            // over the limit.
            length = -1;
        }
        if (!self)
            co_return;
        const qint64 limit = state->uploadLimit(file.name());
        if (length > limit || length < 0) {
            if (auto *snacks = toolkit::SnackBarHost::of(self))
                snacks->show({l10n::tr(self->locale(), QStringLiteral("file_too_large"),
                                       {{QStringLiteral("name"), file.name()},
                                        {QStringLiteral("max"), formatSize(self->locale(), limit)}}),
                              4s, {}});
            done();
            co_return;
        }
    }
    // Read after the waits, so what was typed while the lengths were being checked is included.
    const QString text = _text();
    const ShareSending plan = shareSending(share->files.size(), text);
    // A coroutine lambda reads its captures from the function object, not from its own frame. The
    // object must outlive the run, which it does as a local variable of this waiting coroutine.
    std::function<QCoro::Task<>()> send = [state, conversationId, share, plan]() -> QCoro::Task<> {
        // The files go first. If sending them throws, the separate text is not sent either.
        if (!share->files.isEmpty())
            co_await state->sendFiles(conversationId, share->files, plan.caption);
        if (!plan.separateText.isEmpty())
            co_await state->sendText(conversationId, plan.separateText);
    };
    const bool sent = co_await runAction(this, send);
    if (!self)
        co_return;
    // Lowers the flag before the call to _onShare() below, which returns at once while it is up.
    done();
    ShareIntentService &service = ShareIntentService::instance();
    // The pending share is no longer the one just sent. A newer one is shown in place of leaving,
    // and it must not be cleared; if the share was cancelled meanwhile, nothing is pending and
    // nothing more happens.
    if (service.pending() != share) {
        _onShare();
        co_return;
    }
    // After a failure the share stays pending and on screen, so another tap can try again.
    if (sent) {
        service.setPending(std::nullopt);
        _leaveTo(QStringLiteral("/c/%1").arg(conversationId));
    }
}

// Opening needs a message field to write into, so without one the panel stays closed.
void ShareScreen::_toggleEmoji() {
    if (_emojiOpen) {
        _emojiOpen = false;
        delete _panel;
    } else if (_pill) {
        EmojiPanel::Options options;
        options.startCategory = emojiStartCategory();
        options.maxLength = shareMessageMaxLength;
        options.height = EmojiPanel::heightFor(window()->size());
        _panel = new EmojiPanel(_pill->field(), options, this);
        _panel->setObjectName(QStringLiteral("share-emoji-panel"));
        _panel->setFixedHeight(options.height);
        // The cast holds because the constructor gave this screen a QVBoxLayout. The panel lands
        // below the body, and _refreshLayout() subtracts its height.
        static_cast<QVBoxLayout *>(layout())->addWidget(_panel);
        _emojiOpen = true;
    }
    if (_pill) {
        _pill->setEmojiOpen(_emojiOpen);
        // The focus returns to the field whether the panel opened or closed, so typing can go on.
        _pill->field()->setFocus();
    }
    _refreshLayout();
}

// Steps back one level at a time: the first call closes an open emoji panel, the next one leaves.
// A hidden screen declines, as its registration may still be active.
bool ShareScreen::_back() {
    if (!isVisible())
        return false;
    if (_emojiOpen) {
        _toggleEmoji();
        return true;
    }
    _close();
    return true;
}

// Giving up also drops the pending share. A sending under way then finds a different pending share
// and does not lead on to the conversation.
void ShareScreen::_close() {
    ShareIntentService::instance().setPending(std::nullopt);
    _leaveTo(QStringLiteral("/"));
}

// The timer is tied to the router and not to this screen, so the change of page still happens if
// the screen is deleted first.
void ShareScreen::_leaveTo(const QString &path) {
    // Queued: the router replaces this page.
    QTimer::singleShot(0, _router.data(), [router = _router, path] {
        if (router)
            router->go(path);
    });
}
