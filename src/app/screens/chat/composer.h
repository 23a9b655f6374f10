#pragma once

#include "screens/chat/composer_rules.h"
#include "screens/chat/composer_state.h"
#include "platform/voice_recorder.h"
#include "toolkit/back_dispatcher.h"

#include <QCoroTask>
#include <QWidget>

class AppState;
class ComposerField;
class EmojiPanel;
class ElidedLabel;
class MicButton;
class QAbstractButton;
class QLabel;
class RecordingBar;
class VoiceRecording;

// The bar in which the user writes a new message, a reply or the new text of
// an own message: the length counter, then the pill (the reply or edit
// banner over the field and the file buttons) and the send or microphone
// button; while a voice message is recorded, the recording bar in its place.
// It writes nothing itself: it sends through the state's operations and
// shows failures through the action runner. Files it only asks for: the
// conversation screen brings them in.
class Composer : public QWidget {
    Q_OBJECT
public:
    // What the user left in the composer: the text with its selection, and the reply or edit under way.
    struct Draft {
        ComposerText text;
        ComposerState modes;
    };

    Composer(AppState &state, qint64 conversationId, QWidget *parent = nullptr);

    ComposerField *field() const { return _field; }
    const ComposerState &modes() const { return _modes; }

    void startReply(const Message &message);
    void startEdit(const Message &message);
    // The banner's close button.
    void closeBanner();
    // Puts the keyboard in the text field.
    void focusField();
    Draft draft() const;
    // The draft of a composer that a new layout replaced.
    void restoreDraft(const Draft &draft);
    // Opens the emoji panel under the composer (on the recent emoji, or on the smileys while none was used), or
    // closes it; the field keeps the focus. While it is open, a back request only closes it.
    void toggleEmoji();
    bool emojiOpen() const { return _emojiPanel != nullptr; }
    EmojiPanel *emojiPanel() const { return _emojiPanel; }
    // Sends the field's text (or the edit); ends when the state's operation has finished or failed.
    QCoro::Task<> send();
    VoiceRecording &voice() const { return *_voice; }
    // A voice message is being recorded: the recording bar shows.
    bool recording() const;

Q_SIGNALS:
    // The attach button (documents) and the photo button (pictures).
    void attachRequested();
    void photoRequested();
    // The field's paste command.
    void pasteRequested();

private:
    void refreshText();
    void refreshBanner();
    void refreshEmojiToggle();
    void refreshRecording();
    void sendVoice(VoiceClip clip, std::optional<qint64> replyToId);

    AppState &_state;
    qint64 _conversationId;
    ComposerState _modes;
    ComposerField *_field;
    QLabel *_counter;
    QWidget *_banner;
    QLabel *_bannerIcon;
    QLabel *_bannerTitle;
    ElidedLabel *_bannerPreview;
    QWidget *_pill;
    QAbstractButton *_attach;
    QAbstractButton *_photo;
    QAbstractButton *_send;
    MicButton *_mic;
    QAbstractButton *_sendVoice;
    VoiceRecording *_voice;
    RecordingBar *_recordingBar;
    QAbstractButton *_emojiToggle;
    EmojiPanel *_emojiPanel = nullptr;
    toolkit::BackDispatcher::Registration _emojiBack;
};
