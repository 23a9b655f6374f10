/*
 * Keeps a conversation's list in the order of messageBefore while messages arrive in any order and
 * more than once. A merge looks up the loaded copy, decides whether known plaintext can be carried
 * over to a sealed message, then inserts, replaces or ignores. The lookups are binary searches
 * that hold only while stored messages (id 1 and up) lead the list by ascending id and pending
 * sends follow, so each change has to leave that order intact.
 */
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
    // A client id counts only together with its sender, and a message without one matches by id
    // alone.
    return incoming.clientId && loaded.clientId == incoming.clientId && loaded.senderId == incoming.senderId;
}

namespace {

bool hasContent(const Message &message) { return !message.text.isEmpty() || !message.attachments.isEmpty(); }

// Where the pending sends begin: every message before is stored.
template <typename Iterator>
Iterator pendingStart(Iterator begin, Iterator end) {
    return std::partition_point(begin, end, [](const Message &m) { return m.id >= 1; });
}

template <typename Iterator>
Iterator withId(Iterator begin, Iterator end, qint64 id) {
    const Iterator pending = pendingStart(begin, end);
    // Pending sends are not searched by halves, as nothing here relies on an order among their
    // ids.
    if (id < 1)
        return std::find_if(pending, end, [id](const Message &m) { return m.id == id; });
    const Iterator stored = std::partition_point(begin, pending, [id](const Message &m) { return m.id < id; });
    // The search gives the first id not below the wanted one, which may be another message: for 5
    // in 3, 4, 7 it stops at 7, and the answer is end.
    return stored != pending && stored->id == id ? stored : end;
}

// The loaded copy of `incoming`: the stored message of its id, else a pending
// send that it is the stored copy of.
QList<Message>::iterator findLoaded(QList<Message> &list, const Message &incoming) {
    if (incoming.id >= 1) {
        if (const auto stored = withId(list.begin(), list.end(), incoming.id); stored != list.end())
            return stored;
    }
    // Reached by a stored message whose id is not loaded yet, such as the service's copy of a send
    // still pending here, and by pending messages themselves.
    return std::find_if(pendingStart(list.begin(), list.end()), list.end(),
                        [&](const Message &loaded) { return sameMessage(loaded, incoming); });
}

// Moves the message at `at` to where the order puts it, as a stable sort of
// the list would: before its equals that followed it, after those that led.
void restoreOrder(QList<Message> &list, qsizetype at) {
    // Only this one message may be out of place; the rest must be sorted, since each search covers
    // just the neighbours on one side. The reference stays valid until list.move.
    const Message &moved = list[at];
    if (at > 0 && messageBefore(moved, list[at - 1])) {
        const auto to = std::upper_bound(list.begin(), list.begin() + at, moved, messageBefore);
        list.move(at, to - list.begin());
    } else if (at + 1 < list.size() && messageBefore(list[at + 1], moved)) {
        const auto to = std::lower_bound(list.begin() + at + 1, list.end(), moved, messageBefore);
        // The target is counted before the message is taken out, hence one less: for keys 1, 9, 3,
        // 4 with 9 at index 1, the search ends at 4 and the message moves to index 3.
        list.move(at, to - list.begin() - 1);
    }
}

}  // namespace

const Message *messageWithId(const QList<Message> &list, qint64 id) {
    const auto found = withId(list.cbegin(), list.cend(), id);
    return found == list.cend() ? nullptr : &*found;
}

Message *messageWithId(QList<Message> &list, qint64 id) {
    const auto found = withId(list.begin(), list.end(), id);
    return found == list.end() ? nullptr : &*found;
}

MessageMerge mergeMessage(QList<Message> &list, Message incoming, const QDateTime &now) {
    MessageMerge merge;
    // Leaves the list untouched, a loaded copy of the same message included; the outcome keeps its
    // default, expired.
    if (incoming.isExpired(now)) {
        merge.message = std::move(incoming);
        return merge;
    }
    const auto found = findLoaded(list, incoming);
    const Message *loaded = found == list.end() ? nullptr : &*found;

    // Must come before the list is changed, because `loaded` points into it and still has to show
    // the old content.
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
        // upper_bound places the message behind its equals, so those keep their order of arrival.
        list.insert(std::upper_bound(list.begin(), list.end(), incoming, messageBefore), incoming);
    } else if (loaded->id >= 1 && incoming.id >= 1 && incoming.seq < loaded->seq) {
        // Sequences are compared only between two stored copies; a pending send is replaced
        // whatever its sequence. With 7 loaded, 6 is ignored, while 7 again replaces.
        merge.outcome = MessageMerge::Outcome::older;
        merge.needsOpening = false;
        merge.message = std::move(incoming);
        return merge;
    } else {
        merge.outcome = MessageMerge::Outcome::replaced;
        // Copied before the assignment below overwrites the element.
        merge.previous = *found;
        *found = incoming;
        // The new copy may sort elsewhere, as when a pending send gets its stored id and has to
        // join the stored messages.
        restoreOrder(list, found - list.begin());
    }
    merge.message = std::move(incoming);
    return merge;
}

// Each message is tested before it is moved, and both lists keep the original order. Pointers got
// earlier from messageWithId no longer refer to the list's elements afterwards.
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
    // While a message is still sealed, missing text says nothing about what it holds.
    if (message.e2ee && message.e2eeState != E2EEState::open)
        return false;
    return message.text.isEmpty() && message.attachments.isEmpty();
}
