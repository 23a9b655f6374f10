#pragma once

#include "api/message.h"

#include <optional>

// What a send hands to the application state: the text, and the message it
// replaces (an edit) or answers (a reply).
struct ComposerSend {
    QString text;
    std::optional<Message> editing;
    std::optional<Message> replyTo;
};

// The composer's modes: normal, reply (a reply target) or edit (a message
// being edited); reply and edit exclude each other. The text itself lives in
// the field; the operations that change it say what it becomes.
class ComposerState {
public:
    const std::optional<Message> &replyTarget() const { return _replyTarget; }
    const std::optional<Message> &editing() const { return _editing; }
    bool capitalizeNext() const { return _capitalizeNext; }
    bool &capitalizeFlag() { return _capitalizeNext; }

    void startReply(const Message &message);
    // The reply went out another way (a voice message): the mode ends, an edit stays.
    void dropReply() { _replyTarget.reset(); }
    // The field's new text: the message's own.
    QString startEdit(const Message &message);
    // Leaves reply or edit mode; in edit mode the field is emptied (answers true).
    bool closeBanner();

    // The send of the field's text: none when it is blank (a mode stays);
    // otherwise the modes end and the next first letter is capitalised again.
    std::optional<ComposerSend> takeSend(const QString &fieldText);

    // An edit that the service refused comes back into the composer, text and
    // target, unless the user has started something else meanwhile (text in
    // the field or another mode): that is kept. Answers the field's text to set.
    std::optional<QString> restoreFailedEdit(const ComposerSend &failed, const QString &fieldText);

private:
    std::optional<Message> _replyTarget;
    std::optional<Message> _editing;
    bool _capitalizeNext = true;
};
