#pragma once

#include "api/message.h"
#include "screens/chat_picker/chat_picker_screen.h"

// The chat picker set up for forwarding one message: every chat it offers,
// the send button, and at the bottom the strip of the message being
// forwarded. Closes with the ids it forwarded to; the strip's close button
// closes it with none.
class ForwardScreen : public ChatPickerScreen {
    Q_OBJECT
public:
    ForwardScreen(AppState &state, Message message, QWidget *parent = nullptr);
};

// The strip of the message being forwarded: its picture (when it has one),
// then its preview text beside a bar, and the close button.
class ForwardedMessage : public QWidget {
    Q_OBJECT
public:
    ForwardedMessage(AppState &state, const Message &message, QWidget *parent = nullptr);
    // Whether the strip shows a picture of the message.
    bool hasThumbnail() const { return _thumbnail != nullptr; }

private:
    QWidget *_thumbnail = nullptr;
};

// The first attachment that is a picture the strip can show; none when there is none.
std::optional<AttachmentRef> forwardThumbnail(const Message &message);
