// The conversation screen's files: the drop target, the drop overlay, paste,
// the attach and photo buttons, and the send flow they all end in.
#include "screens/chat/chat_view.h"

#include "calls/call_service.h"
#include "l10n/l10n.h"
#include "platform/clipboard_files.h"
#include "platform/media_picker.h"
#include "screens/chat/chat_notice.h"
#include "screens/chat/composer.h"
#include "screens/chat/composer_field.h"
#include "screens/chat/drop_overlay.h"
#include "screens/chat/send_media_page.h"
#include "screens/chat/voice_recording.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "toolkit/overlay_host.h"
#include "toolkit/router.h"
#include "widgets/common.h"
#include "widgets/formatters.h"

// One failed test refuses the files. A missing account, conversation or membership counts as a
// refusal, while a missing call service, overlay host or router does not. paste() asks this twice,
// before and after its wait.
bool ChatView::acceptsFiles() const {
    // The conversation shows, and the composer neither edits a message nor records.
    if (_shape != QLatin1String("chat") || !_composer || !_composer->isVisible())
        return false;
    if (_composer->modes().editing() || _composer->recording())
        return false;
    const std::optional<Me> &me = _state.me();
    const auto conversation = _state.conversations().find(_conversationId);
    if (!me || conversation == _state.conversations().end())
        return false;
    const std::optional<Member> membership = conversation->second.member(me->id);
    if (!membership || membership->leftAt)
        return false;
    if (_state.appLocked() || _state.isSealed(_conversationId) || !_state.canWriteIn(conversation->second))
        return false;
    // A call under way refuses files only while it is not minimized.
    if (const CallService *calls = _state.calls(); calls && calls->phase != CallPhase::idle && !calls->minimized)
        return false;
    // Nothing covers the conversation: no page or dialog above it, and its route is the current one.
    if (const toolkit::OverlayHost *host = toolkit::OverlayHost::of(this); host && host->depth() > 0)
        return false;
    const toolkit::Router *to = router();
    // The match is exact: for conversation 42 the path must be /c/42 and nothing longer.
    return !to || to->currentPath() == QStringLiteral("/c/%1").arg(_conversationId);
}

// Repeated calls with true keep the one overlay. Deleting it nulls the guarded pointer, so the
// next hover builds a new one.
void ChatView::onFilesHover(bool hovering) {
    _dropHover = hovering;
    if (!hovering) {
        delete _dropOverlay;
        return;
    }
    if (!_dropOverlay && _body) {
        _dropOverlay = new DropOverlay(_body);
        _dropOverlay->show();
    }
}

// Reached from a drop and from paste(). A folder only brings a notice: the files beside it still
// go on, and an empty list ends at once in sendPicked.
void ChatView::onFilesDropped(QList<OutgoingFile> files, bool hadFolder) {
    // Dropping files is the user's activity, as typing is.
    if (_state.onActivity)
        _state.onActivity();
    if (hadFolder)
        showChatNotice(this, l10n::tr(locale(), QStringLiteral("drop_folder")));
    _state.detach(sendPicked(std::move(files)), "chat view: files: ");
}

QCoro::Task<> ChatView::attach() {
    // The picker can outlast the screen, and sendPicked must not be entered on a destroyed one.
    const QPointer<ChatView> self(this);
    const QList<OutgoingFile> files = co_await MediaPicker::documents();
    if (self)
        co_await sendPicked(files);
}

QCoro::Task<> ChatView::takePhoto() {
    // A call that holds the camera ends this with a notice before the picker is opened.
    if (const CallService *calls = _state.calls(); calls && calls->cameraBusy()) {
        showChatNotice(this, l10n::tr(locale(), QStringLiteral("call_camera_busy")));
        co_return;
    }
    const QPointer<ChatView> self(this);
    const QList<OutgoingFile> files = co_await MediaPicker::cameraShot();
    if (self)
        co_await sendPicked(files);
}

// Tries the clipboard as files first and falls back to the field's own paste. The fallback is
// reached when files are not accepted, when the read yields nothing or throws, and when the screen
// stopped accepting files during the read.
QCoro::Task<> ChatView::paste() {
    const QPointer<ChatView> self(this);
    std::optional<ClipboardPaste> pasted;
    if (acceptsFiles()) {
        try {
            pasted = co_await ClipboardFiles::read();
        } catch (const std::exception &error) {
            // A clipboard that cannot be read holds no files: the text is pasted.
            qCWarning(lcState).noquote() << "chat view: clipboard:" << error.what();
        }
    }
    if (!self)
        co_return;
    // Asked again because the read was a wait: an edit or a recording may have started meanwhile.
    if (pasted && acceptsFiles()) {
        onFilesDropped(std::move(pasted->files), pasted->folders);
        co_return;
    }
    if (_composer)
        _composer->field()->paste();
}

QCoro::Task<> ChatView::sendPicked(QList<OutgoingFile> files) {
    if (files.isEmpty())
        co_return;
    const QPointer<ChatView> self(this);
    // One file over the limit refuses the whole batch, before the page opens.
    for (const OutgoingFile &file : files) {
        // Each length is awaited, so the screen is tested after every file. The limit depends on
        // the file's name, and a file exactly at its limit passes.
        const qint64 length = co_await file.length();
        if (!self)
            co_return;
        const qint64 limit = _state.uploadLimit(file.name());
        if (length > limit) {
            const l10n::Params params{{QStringLiteral("name"), file.name()},
                                      {QStringLiteral("max"), formatSize(locale(), limit)}};
            showChatNotice(this, l10n::tr(locale(), QStringLiteral("file_too_large"), params));
            co_return;
        }
    }
    QString title;
    // Looked up after the length checks and finished with before the page opens, so no iterator is
    // held across a wait. An unknown conversation gives an empty title.
    const auto conversation = _state.conversations().find(_conversationId);
    if (conversation != _state.conversations().end())
        title = conversation->second.displayTitle(_state.me() ? _state.me()->id : 0);
    const SendMediaPage::Answer answer = co_await showSendMediaPage(this, &_state, files, title);
    if (!answer || answer->isEmpty() || !self)
        co_return;
    QList<OutgoingFile> chosen;
    QStringList captions;
    // What the page returned is sent, not the list it was given. The two lists run in step: the
    // caption at index i belongs to the file at index i.
    for (const SendMediaEntry &entry : *answer) {
        chosen.append(entry.file);
        captions.append(entry.caption);
    }
    AppState &state = _state;
    const qint64 conversationId = _conversationId;
    // One value covers the whole batch and comes from the first entry, which exists because an
    // empty answer has already returned.
    const bool hd = answer->first().hd;
    const std::function<QCoro::Task<>()> operation = [&state, conversationId, chosen, captions, hd] {
        return state.sendFiles(conversationId, chosen, QString(), captions, hd);
    };
    co_await runAction(this, operation);
}
