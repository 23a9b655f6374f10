#pragma once

#include <QSharedData>

#include <utility>

// A value held outside the record that has it and shared by the record's
// copies, for fields that few records set: while it holds its default value
// it costs one null pointer. The shared value is never changed in place: a
// change gives the record a value of its own. Compares by value.
template <typename T>
class SharedBox {
public:
    const T &get() const { return _node ? _node->value : defaultValue(); }

    // Changes the value through `change`, which is given a copy of it.
    template <typename Change>
    void change(Change &&change) {
        T value = get();
        std::forward<Change>(change)(value);
        if (value == defaultValue())
            _node.reset();
        else
            _node = new Node(std::move(value));
    }

    bool operator==(const SharedBox &other) const { return _node == other._node || get() == other.get(); }

private:
    static const T &defaultValue() {
        static const T value{};
        return value;
    }

    struct Node : QSharedData {
        explicit Node(T v) : value(std::move(v)) {}
        const T value;
    };

    QExplicitlySharedDataPointer<const Node> _node;
};
