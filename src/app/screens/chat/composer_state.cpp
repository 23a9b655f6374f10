/*
 * Keeps at most one of reply and edit set, as starting either clears the other. A send takes the
 * mode away with the text, and a refused edit can bring it back if the composer is still idle.
 */
#include "screens/chat/composer_state.h"

#include "screens/chat/composer_rules.h"

void ComposerState::startReply(const Message &message) {
    _replyTarget = message;
    _editing.reset();
}

QString ComposerState::startEdit(const Message &message) {
    _editing = message;
    _replyTarget.reset();
    return message.text;
}

bool ComposerState::closeBanner() {
    // Read before the resets, which would make the answer always false.
    const bool wasEditing = _editing.has_value();
    _replyTarget.reset();
    _editing.reset();
    return wasEditing;
}

std::optional<ComposerSend> ComposerState::takeSend(const QString &fieldText) {
    const QString text = composerPayload(fieldText);
    if (text.isEmpty())
        return std::nullopt;
    // The targets are copied into the send before the modes are cleared below.
    ComposerSend send{text, _editing, _replyTarget};
    _editing.reset();
    _replyTarget.reset();
    _capitalizeNext = true;
    return send;
}

std::optional<QString> ComposerState::restoreFailedEdit(const ComposerSend &failed, const QString &fieldText) {
    // Only edits come back this way; a failed reply or plain message answers nothing.
    if (!failed.editing || !composerPayload(fieldText).isEmpty() || _editing || _replyTarget)
        return std::nullopt;
    _editing = failed.editing;
    return failed.text;
}
