#include "state/message_merge.h"

#include "state/stored_account.h"

#include <algorithm>

int compareMessages(const Message &a, const Message &b) {
    if (messageBefore(a, b))
        return -1;
    return messageBefore(b, a) ? 1 : 0;
}

bool sameMessage(const Message &loaded, const Message &incoming) {
    if (loaded.id == incoming.id)
        return true;
    return incoming.clientId && loaded.clientId == incoming.clientId && loaded.senderId == incoming.senderId;
}

namespace {

bool hasContent(const Message &message) { return !message.text.isEmpty() || !message.attachments.isEmpty(); }

// The loaded copy of `incoming`, in a list kept in display order: the stored
// messages come first by id, so a stored one is found by binary search; the
// pending sends that end the list are few and are looked through.
QList<Message>::iterator findLoaded(QList<Message> &list, const Message &incoming) {
    const auto pending = std::partition_point(list.begin(), list.end(), [](const Message &m) { return m.id >= 1; });
    if (incoming.id >= 1) {
        const auto stored = std::partition_point(list.begin(), pending,
                                                 [&](const Message &m) { return m.id < incoming.id; });
        if (stored != pending && stored->id == incoming.id)
            return stored;
    }
    return std::find_if(pending, list.end(), [&](const Message &loaded) { return sameMessage(loaded, incoming); });
}

// Moves the message at `at` to where the order puts it, as a stable sort of
// the list would: before its equals that followed it, after those that led.
void restoreOrder(QList<Message> &list, qsizetype at) {
    const Message &moved = list[at];
    if (at > 0 && messageBefore(moved, list[at - 1])) {
        const auto to = std::upper_bound(list.begin(), list.begin() + at, moved, messageBefore);
        list.move(at, to - list.begin());
    } else if (at + 1 < list.size() && messageBefore(list[at + 1], moved)) {
        const auto to = std::lower_bound(list.begin() + at + 1, list.end(), moved, messageBefore);
        list.move(at, to - list.begin() - 1);
    }
}

}  // namespace

MessageMerge mergeMessage(QList<Message> &list, Message incoming, const QDateTime &now) {
    MessageMerge merge;
    if (incoming.isExpired(now)) {
        merge.message = std::move(incoming);
        return merge;
    }
    const auto found = findLoaded(list, incoming);
    const Message *loaded = found == list.end() ? nullptr : &*found;

    if (incoming.e2ee && incoming.e2eeState == E2EEState::pending && !incoming.isDeleted()) {
        merge.needsOpening = true;
        if (loaded && hasContent(*loaded)) {
            if (loaded->e2eeState == E2EEState::open && loaded->e2ee &&
                loaded->e2ee->version == incoming.e2ee->version) {
                // Already opened: that very version needs no second opening.
                incoming = incoming.withContent(E2EEState::open, loaded->attachments, loaded->text);
                merge.needsOpening = false;
            } else if (!loaded->e2ee && !loaded->isDeleted() && incoming.e2ee->migratedBy) {
                // A legacy message sealed later keeps its plaintext while the
                // sealed copy is checked.
                incoming = incoming.withContent(E2EEState::open, loaded->attachments, loaded->text);
            }
        }
    }

    if (!loaded) {
        merge.outcome = MessageMerge::Outcome::appended;
        list.insert(std::upper_bound(list.begin(), list.end(), incoming, messageBefore), incoming);
    } else if (loaded->id >= 1 && incoming.id >= 1 && incoming.seq < loaded->seq) {
        merge.outcome = MessageMerge::Outcome::older;
        merge.needsOpening = false;
        merge.message = std::move(incoming);
        return merge;
    } else {
        merge.outcome = MessageMerge::Outcome::replaced;
        merge.previous = *found;
        *found = incoming;
        restoreOrder(list, found - list.begin());
    }
    merge.message = std::move(incoming);
    return merge;
}

QList<Message> removeMessagesIf(QList<Message> &list, const std::function<bool(const Message &)> &matches) {
    QList<Message> removed;
    QList<Message> kept;
    for (Message &message : list) {
        if (matches(message))
            removed.append(std::move(message));
        else
            kept.append(std::move(message));
    }
    list = std::move(kept);
    return removed;
}

bool isEmptyMessage(const Message &message) {
    if (message.id < 1 || message.isSystem() || message.isDeleted())
        return false;
    if (message.e2ee && message.e2eeState != E2EEState::open)
        return false;
    return message.text.isEmpty() && message.attachments.isEmpty();
}
