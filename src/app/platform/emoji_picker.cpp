/*
 * Holds the one emoji picker shared by the whole process, null until the host installs one.
 */
#include "platform/emoji_picker.h"

namespace {

std::shared_ptr<EmojiPicker> &installed() {
    static std::shared_ptr<EmojiPicker> picker;
    return picker;
}

}  // namespace

void installEmojiPicker(std::shared_ptr<EmojiPicker> picker) { installed() = std::move(picker); }

EmojiPicker *emojiPicker() { return installed().get(); }
