/*
 * Lets a person look through outgoing files, caption or remove them, and hands the outcome back
 * through a shared answer. _draft is the source of truth for files, captions and the shown index;
 * _previews and _thumbs run parallel to it and must keep its order and length. Thumb clicks,
 * swipes and removals lead to showFile(), which moves draft, pager, strip and caption field
 * together, while edits in the field flow back into the draft. refreshLayout() has to run after
 * the window height, the file count or the emoji panel changes.
 */
#include "screens/chat/send_media_page.h"

#include "l10n/l10n.h"
#include "screens/chat/media_preview.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/chat_list_parts.h"
#include "widgets/elided_label.h"
#include "widgets/emoji_panel.h"
#include "widgets/emoji_pill.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Below this window height the caption and the strip make room for the panel.
constexpr int shortHeight = 500;

QColor whiteAlpha(qreal alpha) {
    QColor white(Qt::white);
    white.setAlphaF(alpha);
    return white;
}

QToolButton *barButton(const QString &key, const QString &icon, const QString &tooltip) {
    auto *button = new QToolButton;
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setFixedSize(48, 48);
    button->setIconSize(QSize(24, 24));
    button->setIcon(toolkit::icon(icon, Qt::white, 24));
    // White on the black bar whatever the theme: only a faint round when pointed at or focused.
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 24px; }"
                                         "QToolButton:hover, QToolButton:focus { background: rgba(255, 255, 255, 40); }"));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

// Judged by the MIME type that belongs to the file's name; what is neither image nor video gets
// the plain file preview.
MediaPreview::Kind kindOf(const OutgoingFile &file) {
    const QString mime = AppState::mimeFor(file.name());
    if (mime.startsWith(QLatin1String("image/")))
        return MediaPreview::Kind::image;
    if (mime.startsWith(QLatin1String("video/")))
        return MediaPreview::Kind::video;
    return MediaPreview::Kind::file;
}

} // namespace

SendMediaPage::SendMediaPage(QList<OutgoingFile> files, const QString &title, bool hd, QWidget *parent)
    : QWidget(parent), _draft(std::move(files), hd) {
    setObjectName(QStringLiteral("send-media-page"));
    setAccessibleName(title);
    const QLocale here = locale();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _topBar = new QWidget;
    auto *bar = new QHBoxLayout(_topBar);
    bar->setContentsMargins(4, 4, 4, 4);
    auto *close = barButton(QStringLiteral("send-media-close"), QStringLiteral("close"), l10n::tr(here, QStringLiteral("cancel")));
    // An empty optional means closed without sending, which the caller can tell apart from a list
    // of files.
    connect(close, &QAbstractButton::clicked, this, [this] { closeWith(std::nullopt); });
    bar->addWidget(close);
    auto *heading = new ElidedLabel(title);
    heading->setObjectName(QStringLiteral("send-media-title"));
    heading->setFont(Theme::current().font(TextStyle::titleMedium));
    heading->setColor(Qt::white);
    bar->addWidget(heading, 1);
    auto *remove = barButton(QStringLiteral("send-media-delete"), QStringLiteral("delete"), l10n::tr(here, QStringLiteral("delete")));
    connect(remove, &QAbstractButton::clicked, this, &SendMediaPage::removeCurrent);
    bar->addWidget(remove);
    column->addWidget(_topBar);

    _pager = new QStackedWidget;
    _pager->setObjectName(QStringLiteral("send-media-pager"));
    // Previews are made in the draft's order, so an index into _previews is also an index into the
    // draft.
    for (int i = 0; i < _draft.count(); ++i) {
        auto *preview = new MediaPreview(_draft.file(i), kindOf(_draft.file(i)));
        _previews.append(preview);
        _pager->addWidget(preview);
    }
    // The pager alone has a stretch factor, so it takes the height that the bars leave or give up.
    column->addWidget(_pager, 1);

    _strip = new QWidget;
    _strip->setObjectName(QStringLiteral("send-media-strip"));
    _strip->setFixedHeight(60);
    _stripRow = new QHBoxLayout(_strip);
    _stripRow->setContentsMargins(8, 4, 8, 4);
    _stripRow->setSpacing(8);
    column->addWidget(_strip);

    _captionRow = new QWidget;
    auto *captionRow = new QHBoxLayout(_captionRow);
    captionRow->setContentsMargins(12, 8, 12, 12);
    captionRow->setSpacing(8);
    EmojiPill::Inputs inputs;
    inputs.background = whiteAlpha(0.14);
    inputs.textColour = Qt::white;
    inputs.iconColour = whiteAlpha(0.72);
    inputs.onToggle = [this] { toggleEmoji(); };
    inputs.hint = l10n::tr(here, QStringLiteral("share_caption"));
    _pill = new EmojiPill(inputs);
    _pill->field()->setObjectName(QStringLiteral("send-media-caption"));
    // Each edit is stored under the draft's current index, also when the text is set by code. The
    // current index must therefore be right before the field's text is replaced.
    connect(_pill->field(), &QPlainTextEdit::textChanged, this,
            [this] { _draft.setCaption(_draft.current(), _pill->field()->toPlainText()); });
    captionRow->addWidget(_pill, 1, Qt::AlignBottom);
    auto *sendButton = new RoundButton(QStringLiteral("send"), l10n::tr(here, QStringLiteral("send")), true);
    sendButton->setObjectName(QStringLiteral("send-media-send"));
    sendButton->setFixedSize(48, 48);
    connect(sendButton, &QAbstractButton::clicked, this, &SendMediaPage::send);
    captionRow->addWidget(sendButton, 0, Qt::AlignBottom);
    column->addWidget(_captionRow);

    // Comes after the previews exist, as each thumb is made from one. No showFile() is needed
    // here: a stacked widget shows the first page added to it, and the first caption is still
    // empty.
    rebuildStrip();
    refreshLayout();
    // Focus given to the page lands in the caption, so typing can start at once.
    setFocusProxy(_pill->field());
}

void SendMediaPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void SendMediaPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    refreshLayout();
}

void SendMediaPage::keyPressEvent(QKeyEvent *event) {
    // A back request while the panel is open closes only the panel.
    if (event->key() == Qt::Key_Escape && emojiOpen()) {
        toggleEmoji();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The swipe object turns scroll steps into a number of pages, 0 while there is nothing to turn.
// The event is accepted either way, so it doesn't go on to the parent widget.
void SendMediaPage::wheelEvent(QWheelEvent *event) {
    turn(_swipe.scroll(event->angleDelta(), event->phase()));
    event->accept();
}

void SendMediaPage::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        _swipe.press(event->position());
}

void SendMediaPage::mouseReleaseEvent(QMouseEvent *event) { turn(_swipe.release(event->position(), _pager->width())); }

// Stops at both ends instead of wrapping: with three files, one page on from index 2 stays at 2.
void SendMediaPage::turn(int pages) {
    if (pages != 0)
        showFile(std::clamp(_draft.current() + pages, 0, _draft.count() - 1));
}

// Works from the height of the whole window, not of the page. At a height of 480, under
// shortHeight, the caption may grow to two lines, or one while the emoji panel is open; from 500
// up it may grow to five.
void SendMediaPage::refreshLayout() {
    const QWidget *shell = window();
    const bool isShort = shell->height() < shortHeight;
    const bool cramped = crampedByKeyboard(shell->height(), 0);
    _topBar->setVisible(!cramped);
    // A single file has nothing to switch to, so the strip needs at least two. It also gives way
    // when space is cramped or the panel is open in a short window.
    _strip->setVisible(_draft.count() >= 2 && !cramped && !(emojiOpen() && isShort));
    _captionRow->setVisible(!(cramped && emojiOpen()));
    _pill->setMaxLines(isShort ? (emojiOpen() ? 1 : 2) : 5);
}

// Makes the strip anew from _previews and the draft. Thumbs are deleted at once, so this must not
// be called from inside a thumb's own click.
void SendMediaPage::rebuildStrip() {
    for (MediaThumb *thumb : std::exchange(_thumbs, {}))
        delete thumb;
    // Deleting a thumb already took its item out of the layout; what is left here are the two
    // stretches, which would otherwise pile up with each rebuild.
    while (_stripRow->count() > 0)
        delete _stripRow->takeAt(0);
    _stripRow->addStretch();
    for (int i = 0; i < _draft.count(); ++i) {
        auto *thumb = new MediaThumb(_previews.at(i));
        thumb->setCurrent(i == _draft.current());
        // The position is looked up at the click through the thumb's pointer, so it follows
        // _thumbs as it is then.
        connect(thumb, &QAbstractButton::clicked, this, [this, thumb] { showFile(int(_thumbs.indexOf(thumb))); });
        _thumbs.append(thumb);
        _stripRow->addWidget(thumb);
    }
    _stripRow->addStretch();
}

// The draft moves first because setPlainText() below emits textChanged, which stores the text
// under the current index. Going from file 0 to file 1 in the other order would write the caption
// of file 1 over that of file 0.
void SendMediaPage::showFile(int index) {
    _draft.setCurrent(index);
    // Read back because setCurrent() clamps, so the index may differ from the one passed in.
    const int current = _draft.current();
    _pager->setCurrentWidget(_previews.at(current));
    for (int i = 0; i < _thumbs.size(); ++i)
        _thumbs.at(i)->setCurrent(i == current);
    QPlainTextEdit *field = _pill->field();
    // Setting equal text would still reset the cursor and the undo history, so the field is left
    // alone.
    if (field->toPlainText() != _draft.caption(current)) {
        field->setPlainText(_draft.caption(current));
        field->moveCursor(QTextCursor::End);
    }
}

// The draft goes first, since it refuses to drop its only file; then the preview at the same index
// goes, which keeps both lists parallel.
void SendMediaPage::removeCurrent() {
    const int index = _draft.current();
    if (!_draft.remove(index)) {
        closeWith(std::nullopt);
        return;
    }
    MediaPreview *preview = _previews.takeAt(index);
    // removeWidget() takes the preview out of the pager without deleting it. The deletion waits
    // for the event loop, by when rebuildStrip() has deleted the thumb made from it.
    _pager->removeWidget(preview);
    preview->deleteLater();
    rebuildStrip();
    // The draft's index now names the following file, or the new last one: removing index 1 of
    // three shows what was index 2. Pager and caption have yet to catch up.
    showFile(_draft.current());
    refreshLayout();
}

// Opens or closes the panel and then brings the pill, the layout and the focus in line. The panel
// exists just while it is open, which is what emojiOpen() tests.
void SendMediaPage::toggleEmoji() {
    QPlainTextEdit *field = _pill->field();
    if (_emojiPanel) {
        // The back handler goes together with the panel it closes.
        _emojiBack.reset();
        delete _emojiPanel;
        _emojiPanel = nullptr;
    } else {
        EmojiPanel::Options options;
        options.startCategory = emojiStartCategory();
        options.height = EmojiPanel::heightFor(window()->size());
        options.theme = darkPanelTheme(toolkit::Theme::current());
        _emojiPanel = new EmojiPanel(field, options, this);
        _emojiPanel->setObjectName(QStringLiteral("send-media-emoji"));
        // Added at the end of the page's column, so the panel sits below the caption row.
        layout()->addWidget(_emojiPanel);
        // Before the overlay's own back handling, which would close the page.
        _emojiBack = toolkit::BackDispatcher::of(this).add(
            [this] {
                if (!isVisible() || !_emojiPanel)
                    return false;
                toggleEmoji();
                return true;
            },
            toolkit::BackDispatcher::overlay + 1);
    }
    _pill->setEmojiOpen(emojiOpen());
    refreshLayout();
    // Focus returns to the caption after both opening and closing, so typing goes on where it was.
    field->setFocus();
}

void SendMediaPage::send() { closeWith(_draft.answer()); }

// The answer has to be stored before finish(), which ends the wait in showSendMediaPage(). The
// value passed to finish() carries no files; they travel through _answer.
void SendMediaPage::closeWith(Answer answer) {
    *_answer = std::move(answer);
    toolkit::OverlayHost::finish(this, QVariant(true));
}

QCoro::Task<SendMediaPage::Answer> showSendMediaPage(QWidget *context, AppState *state, QList<OutgoingFile> files,
                                                     QString title) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    if (!host || files.isEmpty())
        co_return std::nullopt;
    // Without a state the HD flag is off.
    const bool hd = state && state->device().hdVideos();
    auto *page = new SendMediaPage(std::move(files), title, hd);
    // Taken before the wait, because the page may be gone after it while the shared answer lives
    // on. If nothing was stored, it is still the empty optional it began as.
    const std::shared_ptr<const SendMediaPage::Answer> answer = page->answer();
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::page, {}, context};
    co_await host->show(page, options);
    co_return *answer;
}
