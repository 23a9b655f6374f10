#pragma once

#include <QSharedData>

#include <optional>
#include <type_traits>
#include <utility>

// An optional value held outside the record that has it, for the fields that
// few records carry: empty, it costs one null pointer. It reads, compares
// and is assigned like std::optional<T>; copies share the value, which is
// never changed in place (an assignment gives the copy a value of its own).
template <typename T>
class BoxedOptional {
public:
    BoxedOptional() = default;
    BoxedOptional(std::nullopt_t) {}  // NOLINT: as std::optional
    template <typename U = T>
        requires std::is_constructible_v<T, U &&> && (!std::is_same_v<std::remove_cvref_t<U>, BoxedOptional>) &&
                 (!std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>) &&
                 (!std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>)
    explicit(!std::is_convertible_v<U &&, T>) BoxedOptional(U &&value)  // NOLINT: as std::optional
        : _node(new Node(T(std::forward<U>(value)))) {}
    BoxedOptional(const std::optional<T> &value) {  // NOLINT: as std::optional
        if (value)
            _node = new Node(*value);
    }

    bool has_value() const { return bool(_node); }
    explicit operator bool() const { return has_value(); }
    const T &operator*() const { return _node->value; }
    const T *operator->() const { return &_node->value; }
    const T &value() const {
        if (!_node)
            throw std::bad_optional_access();
        return _node->value;
    }
    template <typename U>
    T value_or(U &&fallback) const {
        return _node ? _node->value : T(std::forward<U>(fallback));
    }
    void reset() { _node.reset(); }

    // Reads as the std::optional it stands for, or as one of a type it converts to.
    template <typename U>
        requires std::is_convertible_v<const T &, U>
    operator std::optional<U>() const {  // NOLINT
        return _node ? std::optional<U>(_node->value) : std::nullopt;
    }

    bool operator==(const BoxedOptional &other) const {
        return _node == other._node || (_node && other._node && _node->value == other._node->value);
    }
    bool operator==(std::nullopt_t) const { return !_node; }
    bool operator==(const std::optional<T> &other) const {
        return other ? _node && _node->value == *other : !_node;
    }
    template <typename U>
        requires std::is_convertible_v<const U &, const T &>
    bool operator==(const U &other) const {
        return _node && _node->value == other;
    }

private:
    struct Node : QSharedData {
        explicit Node(T v) : value(std::move(v)) {}
        const T value;
    };

    QExplicitlySharedDataPointer<const Node> _node;
};
