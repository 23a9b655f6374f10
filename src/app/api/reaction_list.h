#pragma once

#include <QList>
#include <QString>

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <span>

// An emoji and the users who chose it.
struct Reaction {
    QString emoji;
    QList<qint64> userIds;

    bool operator==(const Reaction &) const = default;
};

// The reactions of a message, held compactly: every emoji and user id of a
// message in one block of memory (an emoji's text is shared, and a few emoji
// make up most reactions). A message without reactions pays one null pointer.
// It reads like the QList<Reaction> it stands for (its elements are made as
// they are read) and converts to one; copies share the block, which is never
// changed in place.
class ReactionList {
    struct Block;

public:
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Reaction;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Reaction;

        Iterator() = default;
        Reaction operator*() const { return (*_list)[_index]; }
        Iterator &operator++() {
            ++_index;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++_index;
            return before;
        }
        bool operator==(const Iterator &other) const { return _index == other._index; }

    private:
        friend class ReactionList;
        Iterator(const ReactionList *list, qsizetype index) : _list(list), _index(index) {}
        const ReactionList *_list = nullptr;
        qsizetype _index = 0;
    };

    // Builds a list of a known shape: the number of reactions and of their
    // user ids over all of them, then each reaction's emoji and ids in turn.
    class Builder {
    public:
        Builder(qsizetype reactionCount, qsizetype userCount);
        Builder(const Builder &) = delete;
        Builder &operator=(const Builder &) = delete;
        ~Builder();

        // Adds a reaction; its users follow with addUser.
        void addReaction(QString emoji);
        void addUser(qint64 userId);
        // The list, once every reaction and user announced was added.
        ReactionList take();

    private:
        Block *_block = nullptr;
        qsizetype _reactions = 0;
        qsizetype _users = 0;
    };

    ReactionList() = default;
    ReactionList(const QList<Reaction> &reactions);  // NOLINT: assigned like the list it stands for
    ReactionList(std::initializer_list<Reaction> reactions);
    ReactionList(const ReactionList &other);
    ReactionList(ReactionList &&other) noexcept : _block(other._block) { other._block = nullptr; }
    ReactionList &operator=(const ReactionList &other);
    ReactionList &operator=(ReactionList &&other) noexcept;
    ~ReactionList();

    qsizetype size() const;
    bool isEmpty() const { return !_block; }
    Reaction operator[](qsizetype index) const;
    Reaction first() const { return (*this)[0]; }
    // The parts of the reaction at that place, read without making it.
    const QString &emojiAt(qsizetype index) const;
    std::span<const qint64> userIdsAt(qsizetype index) const;
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }

    QList<Reaction> toList() const;
    operator QList<Reaction>() const { return toList(); }  // NOLINT: reads as the list

    bool operator==(const ReactionList &other) const;
    bool operator==(const QList<Reaction> &other) const { return *this == ReactionList(other); }

private:
    explicit ReactionList(Block *block) : _block(block) {}
    static void release(Block *block);

    Block *_block = nullptr;  // none when empty
};
