#pragma once

#include "api/json_fwd.h"

#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A read-only view of one JSON value, either inside a JSON tree that the
// code built or holds (`Json`) or inside a document parsed for reading only
// (`JsonDocument`), so that a record is read by one code path from both.
// A view does not own its value: the tree or document must outlive it.
class JsonNode {
public:
    class Elements;

    JsonNode() = default;  // no value: a missing key
    JsonNode(const Json &value);  // NOLINT: a tree value reads as a view of it

    // Present and not null.
    explicit operator bool() const { return _kind > Kind::null; }
    bool isNull() const { return _kind == Kind::null; }
    bool isObject() const { return _kind == Kind::object; }
    bool isArray() const { return _kind == Kind::array; }
    bool isString() const { return _kind == Kind::string; }
    bool isBool() const { return _kind == Kind::boolean; }
    bool isInteger() const { return _kind == Kind::integer || _kind == Kind::unsignedInteger; }
    bool isNumber() const { return isInteger() || _kind == Kind::floating; }

    // A number truncated toward zero; none for other values and for numbers
    // outside the 64-bit range.
    std::optional<qint64> truncated() const;
    // The text of a string, else empty.
    std::string_view text() const;
    // The value of a boolean, else false.
    bool boolean() const;
    // The value under a key of an object; no value when the key is missing
    // or null, or this is not an object. With a key given twice, the last wins.
    JsonNode find(std::string_view key) const;
    // The values under several keys at once, in one pass over the members:
    // found[i] becomes what find(keys[i]) gives. Reading many keys of one
    // object this way costs one look at each member instead of a search per key.
    void findEach(std::span<const std::string_view> keys, std::span<JsonNode> found) const;
    // The elements of an array; none for other values.
    Elements elements() const;
    // The value written compactly, byte for byte as a tree of it would be.
    std::string dump() const;
    // A tree of the value, as parsing its text gives: for code that keeps it.
    Json toTree() const;

private:
    friend class JsonDocument;
    enum class Origin : unsigned char { none, tree, document };
    // The value's type, read once when the view is made: every question
    // about it is then answered here, without a look into the value.
    enum class Kind : unsigned char { missing, null, object, array, string, boolean, integer, unsignedInteger, floating };

    // Makes this a view of a parsed document's element (used where documents
    // are read), written in place: a view made apart and copied here would be
    // read back in wider pieces than it was written in, which stalls.
    template <typename Element>
    void view(const Element &element);

    Origin _origin = Origin::none;
    Kind _kind = Kind::missing;
    const Json *_tree = nullptr;
    // The parsed document's element (a small trivially copyable handle).
    alignas(8) std::byte _element[16] = {};
};

class JsonNode::Elements {
public:
    class Iterator {
    public:
        JsonNode operator*() const;
        Iterator &operator++();
        bool operator!=(const Iterator &other) const;

    private:
        friend class Elements;
        JsonNode _array;
        std::size_t _index = 0;  // position in a tree's array
        alignas(8) std::byte _position[16] = {};  // position in a document's array
    };

    Iterator begin() const;
    Iterator end() const;
    bool empty() const { return !(begin() != end()); }
    std::size_t size() const;

private:
    friend class JsonNode;
    JsonNode _array;
};
