/*
 * Stores a message's reactions in one reference-counted block, filled once and then only read. A
 * Builder allocates the block for counts known beforehand, receives each emoji followed by its
 * users, and hands the block over in take(). Lists made from a QList or an initializer list take
 * the same path through listOf. Copies add a reference, and the last release ends the entries and
 * frees the memory.
 */
#include "api/reaction_list.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

// The block: this header, then each reaction's entry, then the user ids of
// all of them, reaction after reaction.
struct alignas(8) ReactionList::Block {
    // The users of an entry are the userCount ids from firstUser on in the shared id array. With 3
    // users on the first reaction and 1 on the second, the entries hold (0, 3) and (3, 1).
    struct Entry {
        QString emoji;
        quint32 firstUser = 0;
        quint32 userCount = 0;
    };

    Block(quint32 reactionCount, quint32 userCount) : reactions(reactionCount), users(userCount) {}

    static std::size_t bytesFor(qsizetype reactionCount, qsizetype userCount) {
        return sizeof(Block) + std::size_t(reactionCount) * sizeof(Entry) + std::size_t(userCount) * sizeof(qint64);
    }
    // The entries start right behind the header and the ids right behind the last entry, so both
    // places follow from the reaction count alone.
    Entry *entries() { return reinterpret_cast<Entry *>(this + 1); }
    const Entry *entries() const { return reinterpret_cast<const Entry *>(this + 1); }
    qint64 *userIds() { return reinterpret_cast<qint64 *>(entries() + reactions); }
    const qint64 *userIds() const { return reinterpret_cast<const qint64 *>(entries() + reactions); }

    // Ends the entries made so far and frees the block.
    void destroy(quint32 made) {
        // Only the first entries may have been constructed when a Builder is dropped halfway; the
        // rest is raw memory whose destructor must not run. The ids need no destruction.
        for (quint32 i = 0; i < made; ++i)
            entries()[i].~Entry();
        this->~Block();
        ::operator delete(this);
    }

    // Starts at one for the Builder's own hold, which take() passes to the list without counting
    // again.
    std::atomic<int> references{1};
    const quint32 reactions;
    const quint32 users;
};

ReactionList::Builder::Builder(qsizetype reactionCount, qsizetype userCount) {
    // Keeps entries and ids aligned when they are laid out back to back, whatever the number of
    // entries.
    static_assert(sizeof(Block) % alignof(Block::Entry) == 0 && sizeof(Block::Entry) % alignof(qint64) == 0);
    // No reactions means no block: isEmpty() tests only the pointer, so a block with zero
    // reactions must not exist.
    if (reactionCount > 0)
        _block = new (::operator new(Block::bytesFor(reactionCount, userCount)))
            Block(quint32(reactionCount), quint32(userCount));
}

ReactionList::Builder::~Builder() {
    // Does nothing after take(), which leaves the pointer null.
    if (_block)
        _block->destroy(quint32(_reactions));
}

void ReactionList::Builder::addReaction(QString emoji) {
    Q_ASSERT(_block && quint32(_reactions) < _block->reactions);
    // The entry starts where the ids written so far end, so a reaction's users must all be added
    // before the next reaction.
    new (_block->entries() + _reactions) Block::Entry{std::move(emoji), quint32(_users), 0};
    ++_reactions;
}

void ReactionList::Builder::addUser(qint64 userId) {
    Q_ASSERT(_reactions > 0 && quint32(_users) < _block->users);
    // The id goes to the next free place and is counted for the latest reaction.
    _block->userIds()[_users++] = userId;
    ++_block->entries()[_reactions - 1].userCount;
}

ReactionList ReactionList::Builder::take() {
    Q_ASSERT(!_block || (quint32(_reactions) == _block->reactions && quint32(_users) == _block->users));
    return ReactionList(std::exchange(_block, nullptr));
}

namespace {

ReactionList listOf(const Reaction *begin, const Reaction *end) {
    // A first pass adds up the users, because the block's size is fixed when the Builder allocates
    // it.
    qsizetype users = 0;
    for (const Reaction *reaction = begin; reaction != end; ++reaction)
        users += reaction->userIds.size();
    ReactionList::Builder builder(end - begin, users);
    for (const Reaction *reaction = begin; reaction != end; ++reaction) {
        builder.addReaction(reaction->emoji);
        for (const qint64 id : reaction->userIds)
            builder.addUser(id);
    }
    return builder.take();
}

}  // namespace

ReactionList::ReactionList(const QList<Reaction> &reactions)
    : ReactionList(listOf(reactions.constData(), reactions.constData() + reactions.size())) {}

ReactionList::ReactionList(std::initializer_list<Reaction> reactions)
    : ReactionList(listOf(reactions.begin(), reactions.end())) {}

ReactionList::ReactionList(const ReactionList &other) : _block(other._block) {
    // Relaxed order is enough here: the other list's own reference keeps the block alive
    // meanwhile.
    if (_block)
        _block->references.fetch_add(1, std::memory_order_relaxed);
}

ReactionList &ReactionList::operator=(const ReactionList &other) {
    // The copy takes its reference before the old block is let go, so assigning a list to itself
    // keeps the block alive.
    ReactionList copy(other);
    std::swap(_block, copy._block);
    return *this;
}

ReactionList &ReactionList::operator=(ReactionList &&other) noexcept {
    // The old block moves to the other list and is released when that one lets go of it.
    std::swap(_block, other._block);
    return *this;
}

ReactionList::~ReactionList() { release(_block); }

void ReactionList::release(Block *block) {
    // fetch_sub returns the count before the decrement, so 1 marks the last owner. The
    // acquire-release order makes every other owner's reads finish before the block is freed.
    if (block && block->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        block->destroy(block->reactions);
}

qsizetype ReactionList::size() const { return _block ? qsizetype(_block->reactions) : 0; }

Reaction ReactionList::operator[](qsizetype index) const {
    Q_ASSERT(index >= 0 && index < size());
    const std::span<const qint64> ids = userIdsAt(index);
    return Reaction{emojiAt(index), QList<qint64>(ids.begin(), ids.end())};
}

const QString &ReactionList::emojiAt(qsizetype index) const {
    Q_ASSERT(index >= 0 && index < size());
    return _block->entries()[index].emoji;
}

std::span<const qint64> ReactionList::userIdsAt(qsizetype index) const {
    Q_ASSERT(index >= 0 && index < size());
    const Block::Entry &entry = _block->entries()[index];
    return {_block->userIds() + entry.firstUser, entry.userCount};
}

QList<Reaction> ReactionList::toList() const {
    QList<Reaction> list;
    list.reserve(size());
    for (const Reaction reaction : *this)
        list.append(reaction);
    return list;
}

bool ReactionList::operator==(const ReactionList &other) const {
    if (_block == other._block)
        return true;
    // Two empty lists share the null pointer and were equal above, so equal sizes here mean that
    // both blocks exist.
    if (size() != other.size() || (_block->users != other._block->users))
        return false;
    // Order counts, both of reactions and of users. The per-entry counts must match before the ids
    // are compared as one run: users (1, 2), (3) and (1), (2, 3) hold the same ids in the same
    // order but differ.
    for (quint32 i = 0; i < _block->reactions; ++i) {
        const Block::Entry &mine = _block->entries()[i];
        const Block::Entry &theirs = other._block->entries()[i];
        if (mine.emoji != theirs.emoji || mine.userCount != theirs.userCount)
            return false;
    }
    return std::equal(_block->userIds(), _block->userIds() + _block->users, other._block->userIds());
}
