/*
 * Builds the message input of a conversation and turns its text, edits and voice clips into
 * operations on the state. The constructor wires the field, the buttons, the banner and the
 * recorder; later changes run through refreshBanner, refreshRecording and refreshText, which
 * derive what shows from _modes, _voice and the field's text. The first two call refreshText, so
 * the choice of buttons is made in one place. Sending takes the text and mode out of _modes,
 * clears the field and then waits for the state. Requests to attach, photograph or paste leave as
 * signals for the owner.
 */
#include "screens/chat/composer.h"

#include "l10n/l10n.h"
#include "platform/audio_recorder.h"
#include "screens/chat/chat_notice.h"
#include "screens/chat/composer_field.h"
#include "screens/chat/painted/message_preview.h"
#include "screens/chat/painted/paint_context.h"
#include "screens/chat/recording_bar.h"
#include "screens/chat/voice_recording.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "toolkit/color/legible.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/chat_list_parts.h"
#include "widgets/common.h"
#include "widgets/glass.h"
#include "widgets/elided_label.h"
#include "widgets/emoji_panel.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// The reply or edit banner: tinted, rounded, with a bar in the primary colour on its left.
class QuoteBanner : public QWidget {
public:
    using QWidget::QWidget;

    // The primary colour, faint.
    static QColor fill() {
        // The colour is taken from the current theme at each call, and paintEvent calls this on
        // every paint, so a repaint is enough to pick up another theme.
        QColor tint = Theme::current().color(ColorRole::primary);
        tint.setAlphaF(0.12);
        return tint;
    }
    // The fill as it shows over the composer.
    static QColor shownFill() { return toolkit::composite(fill(), Theme::current().color(ColorRole::surfaceContainerHigh)); }

protected:
    // The bar spans x 10 to 13 and keeps 8 px free above and below: in a banner 52 px high it is
    // 36 px tall. The row inside the banner starts at x 20, which keeps the icon clear of it.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill());
        painter.drawRoundedRect(QRectF(rect()), 18, 18);
        painter.setBrush(Theme::current().color(ColorRole::primary));
        painter.drawRoundedRect(QRectF(10, 8, 3, height() - 16), 1.5, 1.5);
    }
};

QString composerHint(const QWidget *composer) {
    return l10n::tr(composer->locale(), QStringLiteral("composer_hint"));
}

// A square 48 px icon button of the pill.
QToolButton *pillIcon(const QString &key, const QString &icon, const QString &tooltip) {
    // The button is created without a parent; it gets one when the layout it is added to belongs
    // to a widget. A caller that does not place it in a layout has to own it.
    auto *button = new QToolButton;
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setFixedSize(48, 48);
    button->setIconSize(QSize(24, 24));
    button->setIcon(toolkit::icon(icon, Theme::current().color(ColorRole::onSurfaceVariant), 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

// Sends a recorded clip through the action runner.
QCoro::Task<> sendVoiceClip(QWidget *context, AppState &state, qint64 conversationId, VoiceClip clip,
                            std::optional<qint64> replyToId) {
    // The clip and the reply id are coroutine parameters taken by value, and the closure copies
    // them again, so the sound data stays valid through the wait whatever happens to the recorder.
    const std::function<QCoro::Task<>()> operation = [&state, conversationId, clip, replyToId] {
        return state.sendVoice(conversationId, clip.bytes, clip.mime, clip.name, clip.durationMs, replyToId, clip.wave);
    };
    co_await runAction(context, operation);
}

// A recorder of the audio recorder plug-in on the state's clock; none without the plug-in.
std::unique_ptr<VoiceRecorder> newVoiceRecorder(Clock &clock) {
    AudioRecorders *recorders = audioRecorders();
    if (!recorders)
        return nullptr;
    return std::make_unique<VoiceRecorder>(recorders->create(), clock);
}

}  // namespace

// The order matters towards the end. refreshText reads _voice and sets the send, microphone, photo
// and attach buttons, so it may run only once all of them exist; the field's textChanged is
// therefore connected last, just before the first refresh.
Composer::Composer(AppState &state, qint64 conversationId, QWidget *parent)
    : QWidget(parent), _state(state), _conversationId(conversationId) {
    setObjectName(QStringLiteral("composer"));
    const Theme &theme = Theme::current();
    const QLocale here = locale();

    _counter = new QLabel(this);
    _counter->setObjectName(QStringLiteral("composer-counter"));
    // The application font's digits are all of one width, so the counter does not jitter.
    QFont counterFont = theme.font(TextStyle::labelSmall);
    _counter->setFont(counterFont);
    _counter->setContentsMargins(8, 2, 8, 2);
    _counter->hide();

    _field = new ComposerField(_modes.capitalizeFlag());
    _field->setPlaceholderText(composerHint(this));
    _field->setAccessibleName(composerHint(this));
    _field->setEnterSends(state.device().enterSends());
    _field->setPrivateKeyboard(state.device().privateKeyboard());

    _banner = new QuoteBanner;
    _banner->setObjectName(QStringLiteral("composer-banner"));
    auto *bannerRow = new QHBoxLayout(_banner);
    // The left margin of 20 leaves room for the bar that paintEvent draws between x 10 and 13.
    bannerRow->setContentsMargins(20, 6, 6, 6);
    _bannerIcon = new QLabel(_banner);
    bannerRow->addWidget(_bannerIcon, 0, Qt::AlignTop);
    auto *bannerText = new QVBoxLayout;
    bannerText->setSpacing(0);
    _bannerTitle = plainTextLabel(QString(), TextStyle::labelLarge, ColorRole::primary);
    _bannerTitle->setObjectName(QStringLiteral("composer-banner-title"));
    QPalette titleColors = _bannerTitle->palette();
    // The banner's fill is translucent, so the title has to be legible on the blend that is really
    // seen. That is why shownFill() is used here and not fill(), whose alpha of 0.12 says nothing
    // about the colour below.
    titleColors.setColor(QPalette::WindowText, toolkit::legibleOn(theme.color(ColorRole::primary), QuoteBanner::shownFill()));
    _bannerTitle->setPalette(titleColors);
    _bannerTitle->setWordWrap(false);
    _bannerPreview = new ElidedLabel;
    _bannerPreview->setObjectName(QStringLiteral("composer-banner-preview"));
    _bannerPreview->setFont(theme.font(TextStyle::bodySmall));
    _bannerPreview->setColor(theme.color(ColorRole::onSurfaceVariant));
    bannerText->addWidget(_bannerTitle);
    bannerText->addWidget(_bannerPreview);
    bannerRow->addLayout(bannerText, 1);
    auto *close = new QToolButton(_banner);
    close->setObjectName(QStringLiteral("composer-banner-close"));
    close->setAutoRaise(true);
    close->setIcon(toolkit::icon(QStringLiteral("close"), theme.color(ColorRole::onSurfaceVariant), 18));
    close->setToolTip(l10n::tr(here, QStringLiteral("close")));
    close->setAccessibleName(close->toolTip());
    connect(close, &QToolButton::clicked, this, &Composer::closeBanner);
    bannerRow->addWidget(close, 0, Qt::AlignTop);
    _banner->hide();

    auto *inner = new QWidget;
    auto *innerColumn = new QVBoxLayout(inner);
    // The banner and the field sit a little inside the glass.
    innerColumn->setContentsMargins(4, 4, 4, 4);
    innerColumn->setSpacing(2);
    innerColumn->addWidget(_banner);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(0, 0, 8, 0);
    _emojiToggle = new QToolButton;
    _emojiToggle->setObjectName(QStringLiteral("composer-emoji"));
    // The member has a more general button type without setAutoRaise. The cast holds because the
    // object was created as a QToolButton just above.
    static_cast<QToolButton *>(_emojiToggle)->setAutoRaise(true);
    _emojiToggle->setFixedSize(48, 48);
    _emojiToggle->setIconSize(QSize(24, 24));
    connect(_emojiToggle, &QAbstractButton::clicked, this, &Composer::toggleEmoji);
    // Aligned to the bottom, the buttons stay beside the last line when the field grows taller.
    fieldRow->addWidget(_emojiToggle, 0, Qt::AlignBottom);
    fieldRow->addWidget(_field, 1);
    _attach = pillIcon(QStringLiteral("composer-attach"), QStringLiteral("attach_file"), l10n::tr(here, QStringLiteral("attach")));
    connect(_attach, &QAbstractButton::clicked, this, &Composer::attachRequested);
    fieldRow->addWidget(_attach, 0, Qt::AlignBottom);
    _photo = pillIcon(QStringLiteral("composer-photo"), QStringLiteral("photo_camera"), l10n::tr(here, QStringLiteral("take_photo")));
    connect(_photo, &QAbstractButton::clicked, this, &Composer::photoRequested);
    fieldRow->addWidget(_photo, 0, Qt::AlignBottom);
    innerColumn->addLayout(fieldRow);
    auto *pill = new GlassPane(24, inner);
    pill->setObjectName(QStringLiteral("composer-pill"));
    // Kept so that refreshRecording can swap the pill for the recording bar.
    _pill = pill;

    // The hooks are how the recording reaches the composer: it asks for a recorder and the reply
    // target, and hands back the clip, the typing signal and failures. Most of them capture this,
    // so they are tied to the composer's life.
    VoiceRecording::Hooks voiceHooks;
    voiceHooks.newRecorder = [&state] { return newVoiceRecorder(state.clock()); };
    // Reads the modes when it is called, not when the hooks are built, so it gives the reply that
    // is set at that moment, or none.
    voiceHooks.replyTarget = [this]() -> std::optional<qint64> {
        if (_modes.replyTarget())
            return _modes.replyTarget()->id;
        return std::nullopt;
    };
    voiceHooks.send = [this](VoiceClip clip, std::optional<qint64> replyToId) { sendVoice(std::move(clip), replyToId); };
    voiceHooks.typing = [this] { _state.sendTyping(_conversationId, true); };
    voiceHooks.failed = [this](const QString &key, const QString &error) {
        showChatNotice(this, l10n::tr(locale(), key, {{QStringLiteral("error"), error}}));
    };
    _voice = new VoiceRecording(state.clock(), std::move(voiceHooks), this);
    connect(_voice, &VoiceRecording::changed, this, &Composer::refreshRecording);
    _recordingBar = new RecordingBar(*_voice);
    _recordingBar->hide();

    _send = new RoundButton(QStringLiteral("send"), l10n::tr(here, QStringLiteral("send")), true);
    _send->setObjectName(QStringLiteral("composer-send"));
    _send->setFixedSize(48, 48);
    // Pressing it leaves the focus in the field.
    _send->setFocusPolicy(Qt::NoFocus);
    connect(_send, &QAbstractButton::clicked, this, [this] { _state.detach(send(), "composer: "); });
    // One button for the screen's whole life: a finger that holds it keeps it when the bar replaces the pill.
    _mic = new MicButton(*_voice, l10n::tr(here, QStringLiteral("record_voice")));
    _mic->setObjectName(QStringLiteral("composer-mic"));
    _mic->setFixedSize(48, 48);
    _sendVoice = new RoundButton(QStringLiteral("send"), l10n::tr(here, QStringLiteral("send_voice")), true);
    _sendVoice->setObjectName(QStringLiteral("record-send"));
    _sendVoice->setFixedSize(48, 48);
    connect(_sendVoice, &QAbstractButton::clicked, this,
            [this] { _state.detach(_voice->finish(true), "composer: voice: "); });

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The pill and the recording bar have the same stretch and only one of them is visible at a
    // time. A hidden widget takes no room in the layout, so each fills the same place in its turn.
    row->addWidget(pill, 1, Qt::AlignBottom);
    row->addWidget(_recordingBar, 1, Qt::AlignBottom);
    row->addWidget(_send, 0, Qt::AlignBottom);
    row->addWidget(_mic, 0, Qt::AlignBottom);
    row->addWidget(_sendVoice, 0, Qt::AlignBottom);

    // Installing this layout on the composer gives a parent to the widgets that were created
    // without one, the send and microphone buttons and the recording bar among them.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 4, 10, 10);
    column->setSpacing(4);
    auto *counterRow = new QHBoxLayout;
    counterRow->addStretch();
    counterRow->addWidget(_counter);
    // Lines the counter up with the right end of the pill. Beside the pill stand a 48 px button
    // and a gap of 8, which makes 56; with the column's right margin of 10 the counter ends 66 px
    // from the composer's edge.
    counterRow->addSpacing(66 - 10);
    column->addLayout(counterRow);
    column->addLayout(row);
    refreshEmojiToggle();

    // The counter and the send button follow the text, whoever set it; typing is told only for the user's edits.
    connect(_field, &QPlainTextEdit::textChanged, this, &Composer::refreshText);
    connect(_field, &ComposerField::edited, this, [this] { _state.sendTyping(_conversationId); });
    connect(_field, &ComposerField::sendRequested, this, [this] { _state.detach(send(), "composer: "); });
    connect(_field, &ComposerField::pasteRequested, this, &Composer::pasteRequested);
    // Sets the first visibility of the buttons: with an empty field and no mode, the photo button
    // and the microphone show and the send button does not.
    refreshText();
    refreshBanner();
    _field->setFocus();
}

// The panel exists only while it is open, so the pointer doubles as the open flag. Besides the
// button, the back handler and refreshRecording call this to close it.
void Composer::toggleEmoji() {
    if (_emojiPanel) {
        // The back registration lives exactly as long as the panel. Left in place, its handler
        // would call toggleEmoji without a panel and open one.
        _emojiBack.reset();
        delete _emojiPanel;
        _emojiPanel = nullptr;
    } else {
        // The height is chosen once, when the panel opens: a window 700 px wide gets 320 and one
        // 500 px wide gets 290.
        EmojiPanel::Options options;
        options.startCategory = emojiStartCategory();
        options.maxLength = composerLimit;
        // The composer's panel is not capped by the window's height.
        options.height = window()->width() >= 600 ? 320 : 290;
        // A chosen emoji tells the peer that the user is writing; the panel's backspace does not.
        options.onInserted = [this] { _state.sendTyping(_conversationId); };
        options.applyChange = [this](const std::function<void()> &change) { _field->changeUntyped(change); };
        _emojiPanel = new EmojiPanel(_field, options, this);
        // Appended to the column built in the constructor, so the panel opens below the input row.
        layout()->addWidget(_emojiPanel);
        // Before the page's and the router's own back handling, so that the conversation stays.
        _emojiBack = toolkit::BackDispatcher::of(this).add(
            [this] {
                // A hidden composer reports the back action as not handled and leaves its panel as
                // it is.
                if (!isVisible())
                    return false;
                toggleEmoji();
                return true;
            },
            toolkit::BackDispatcher::overlay - 1);
    }
    // Both branches end here, so the field has the focus with the panel open as well as closed.
    refreshEmojiToggle();
    _field->setFocus();
}

// Icon and label tell what the next press does, not what is showing: the keyboard while the panel
// is open, the emoji face while it is closed.
void Composer::refreshEmojiToggle() {
    const QString label = l10n::tr(locale(), _emojiPanel ? QStringLiteral("show_keyboard") : QStringLiteral("emoji_button"));
    _emojiToggle->setIcon(toolkit::icon(_emojiPanel ? QStringLiteral("keyboard") : QStringLiteral("insert_emoticon"),
                                        Theme::current().color(ColorRole::onSurfaceVariant), 24));
    _emojiToggle->setToolTip(label);
    _emojiToggle->setAccessibleName(label);
}

void Composer::focusField() { _field->setFocus(Qt::OtherFocusReason); }

// Derives the counter and every button's visibility from the text, the mode and the recording. It
// keeps no state of its own apart from the counter's style, so it can be called again at no risk
// of drifting; whoever changes one of the three has to see that it runs.
void Composer::refreshText() {
    const QString text = _field->text();
    // The counter is fed code points, not QString::size, which would count an emoji outside the
    // basic plane as two.
    const ComposerCounter counter = composerCounter(codePointCount(text));
    _counter->setVisible(counter.shown);
    _counter->setText(counter.text);
    // The colours change only at the warning threshold, not at every key.
    if (counter.shown && _counter->property("warning") != QVariant(counter.warning)) {
        const Theme &theme = Theme::current();
        const QColor back = counter.warning ? theme.color(ColorRole::errorContainer)
                                            : theme.color(theme.dark() ? ColorRole::surfaceContainerHigh
                                                                       : ColorRole::surfaceContainerLowest);
        const QColor ink = counter.warning ? theme.color(ColorRole::onErrorContainer)
                                           : theme.color(ColorRole::onSurfaceVariant);
        // The property remembers which style was applied last. Before the first display it is
        // unset, which differs from both true and false, so the first display always applies a
        // style.
        _counter->setProperty("warning", counter.warning);
        _counter->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; }")
                                    .arg(back.name(QColor::HexArgb), ink.name(QColor::HexArgb)));
    }
    const bool editing = _modes.editing().has_value();
    // Judged by what would be sent, not by the raw text.
    const bool blank = composerPayload(text).isEmpty();
    const bool recording = _voice->recording();
    // One button of the three shows at a time. Without a recording it is the send button for text
    // or an edit, else the microphone; during one it is the microphone while held, else the voice
    // send button. An edit keeps its send button even when the text is blank.
    _send->setVisible(!recording && (editing || !blank));
    _send->setText(editing ? QStringLiteral("check") : QStringLiteral("send"));
    _attach->setEnabled(!editing);
    _photo->setVisible(blank && !editing);
    // The microphone stays under a finger that holds it while recording.
    _mic->setVisible(recording ? _voice->holding() : blank && !editing);
    _sendVoice->setVisible(recording && !_voice->holding());
}

bool Composer::recording() const { return _voice->recording(); }

// Runs on each change of the recording, not only at its start and end, so every step here has to
// bear repetition. That is why the emoji panel is tested before it is toggled: a bare toggle would
// open it again.
void Composer::refreshRecording() {
    const bool recording = _voice->recording();
    // Starting a recording closes the emoji panel.
    if (recording && _emojiPanel)
        toggleEmoji();
    if (recording)
        _counter->hide();
    _pill->setVisible(!recording);
    _recordingBar->setVisible(recording);
    _recordingBar->refresh();
    refreshText();
    // Hiding the pill takes the focus from the field inside it, so it is given back when the
    // recording ends. A composer that is not visible leaves the focus where it is.
    if (!recording && !_field->hasFocus() && isVisible())
        _field->setFocus();
}

// The reply id arrives as an argument, so dropping the reply from the modes first does not lose it
// for the clip.
void Composer::sendVoice(VoiceClip clip, std::optional<qint64> replyToId) {
    // The voice message is the answer: the reply banner goes.
    _modes.dropReply();
    refreshBanner();
    _state.detach(sendVoiceClip(this, _state, _conversationId, std::move(clip), replyToId), "composer: voice: ");
}

// An edit takes precedence over a reply. The last step is refreshText, because the send icon and
// the attach, photo and microphone buttons depend on the mode as well as on the text.
void Composer::refreshBanner() {
    const Theme &theme = Theme::current();
    const QLocale here = locale();
    const auto &reply = _modes.replyTarget();
    const auto &editing = _modes.editing();
    _banner->setVisible(reply || editing);
    if (editing) {
        _bannerIcon->setPixmap(toolkit::icon(QStringLiteral("edit"), theme.color(ColorRole::primary), 18).pixmap(18));
        _bannerTitle->setText(l10n::tr(here, QStringLiteral("editing")));
        // The reply branch shows the preview again, so switching from an edit to a reply brings it
        // back.
        _bannerPreview->hide();
    } else if (reply) {
        _bannerIcon->setPixmap(toolkit::icon(QStringLiteral("reply"), theme.color(ColorRole::primary), 18).pixmap(18));
        const QString name = _state.memberName(_conversationId, reply->senderId);
        _bannerTitle->setText(l10n::tr(here, QStringLiteral("replying_to"), {{QStringLiteral("name"), name}}));
        const auto conversation = _state.conversations().find(_conversationId);
        // While the account is not known, 0 stands in for my id.
        const ChatPeople people{_state.me() ? _state.me()->id : 0, [this](std::optional<qint64> userId) {
                                    return _state.memberName(_conversationId, userId);
                                }};
        // A conversation missing from the state leaves the preview empty; the banner and its title
        // still show.
        const QString preview = conversation == _state.conversations().end()
                                    ? QString()
                                    : messagePreview(here, people, *reply, conversation->second);
        // A right-to-left preview reads from the right, whatever the interface's direction.
        _bannerPreview->setLayoutDirection(preview.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        _bannerPreview->setText(preview);
        _bannerPreview->show();
    }
    refreshText();
}

Composer::Draft Composer::draft() const { return {_field->value(), _modes}; }

void Composer::restoreDraft(const Draft &draft) {
    // The modes go in before the text, because setting the text can already run refreshText, which
    // reads them. The banner follows once both are in place.
    _modes = draft.modes;
    _field->setProgramValue(draft.text);
    refreshBanner();
}

// The text already in the field stays and becomes the reply.
void Composer::startReply(const Message &message) {
    _modes.startReply(message);
    refreshBanner();
    _field->setFocus();
}

void Composer::startEdit(const Message &message) {
    // The field's content is replaced by the text that the modes give for this message. It is set
    // as a program change, so the peer is not told of typing.
    _field->setProgramText(_modes.startEdit(message));
    refreshBanner();
    _field->setFocus();
}

void Composer::closeBanner() {
    // The modes decide whether the field is emptied along with the banner; when they return false,
    // what the user wrote stays.
    if (_modes.closeBanner())
        _field->setProgramText(QString());
    refreshBanner();
}

// Serves the send button and the field's own send request. When the modes have nothing to send, it
// returns before the field or the banner is touched.
QCoro::Task<> Composer::send() {
    std::optional<ComposerSend> taken = _modes.takeSend(_field->text());
    if (!taken)
        co_return;
    const ComposerSend sending = *taken;
    // Cleared before the wait, so the user can write the next message while this one is under way
    // and the same text is not taken twice.
    _field->setProgramText(QString());
    refreshBanner();
    _field->setFocus();
    // The composer can be destroyed during the wait. What the operation needs is copied into
    // locals, and the guard is tested before any member is used again.
    QPointer<Composer> guard(this);
    AppState &state = _state;
    const qint64 conversationId = _conversationId;
    std::function<QCoro::Task<>()> operation;
    if (sending.editing) {
        // The closure has its own copy of the taken message, so a mode or text set meanwhile does
        // not change what is saved.
        operation = [&state, sending] { return state.editMessage(*sending.editing, sending.text); };
    } else {
        std::optional<qint64> replyToId;
        if (sending.replyTo)
            replyToId = sending.replyTo->id;
        operation = [&state, conversationId, sending, replyToId] {
            return state.sendText(conversationId, sending.text, replyToId);
        };
    }
    const bool done = co_await runAction(this, operation);
    // The guard comes after the wait and before _modes. A plain message or reply that fails also
    // ends here: its text is not put back into the field, only that of an edit.
    if (done || !guard || !sending.editing)
        co_return;
    // A refused edit is not lost: its text and target come back unless the user went on meanwhile.
    if (const std::optional<QString> text = _modes.restoreFailedEdit(sending, _field->text())) {
        // Restoring gets the field's present text to judge by. When it returns a text, the edit
        // mode is back too, so the banner has to be refreshed with it.
        _field->setProgramText(*text);
        refreshBanner();
    }
}
