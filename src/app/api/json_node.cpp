/*
 * Parses JSON text with simdjson, falls back to an nlohmann tree when that parser refuses it, and
 * reads both through one view type. JsonDocument owns the parser and its results; root() hands out
 * the first JsonNode, and find, findEach and elements derive further ones. A node's origin decides
 * whether a method follows the tree pointer or unpacks a simdjson handle from raw bytes, and its
 * kind is checked before the unchecked value_unsafe() reads. Nodes, and the texts they return, are
 * valid while the owning tree or document lives.
 */
#include "api/json_document.h"

#include "api/json.h"

#include <simdjson.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The header reserves 16 raw bytes aligned to 8 so that it need not include simdjson. A handle
// that outgrew them would be written past the buffer, and one that is not trivially copyable could
// not be moved around as bytes.
static_assert(sizeof(element) <= 16 && alignof(element) <= 8 && std::is_trivially_copyable_v<element>);
static_assert(sizeof(simdjson::dom::array::iterator) <= 16 &&
              std::is_trivially_copyable_v<simdjson::dom::array::iterator>);

// Rebuilds the handle by value from its bytes. No Handle object lives in the storage, so reading
// it through a cast pointer would be undefined.
template <typename Handle>
Handle loadHandle(const std::byte *storage) {
    std::array<std::byte, sizeof(Handle)> bytes;
    std::memcpy(bytes.data(), storage, sizeof(Handle));
    return std::bit_cast<Handle>(bytes);
}

template <typename Handle>
void storeHandle(std::byte *storage, const Handle &handle) {
    std::memcpy(storage, static_cast<const void *>(&handle), sizeof(Handle));
}

// Copying allows any alignment, which a key inside a text does not promise. The byte order of the
// word is the machine's, which does not matter as words are only tested for equality.
template <typename Word>
Word wordAt(const char *at) {
    Word word;
    std::memcpy(&word, at, sizeof(Word));
    return word;
}

// Whether two keys are equal: their sizes first, then a key of up to sixteen
// bytes (every key a record reads) as two words that may overlap, compared in
// place rather than through a call.
bool sameKey(std::string_view a, std::string_view b) {
    const std::size_t size = a.size();
    if (size != b.size())
        return false;
    const char *x = a.data();
    const char *y = b.data();
    // The second word ends at the key's last byte: for 11 bytes the words cover 0 to 7 and 3 to
    // 10, so no byte is skipped and none beyond the key is read.
    if (size >= 8 && size <= 16)
        return wordAt<std::uint64_t>(x) == wordAt<std::uint64_t>(y) &&
               wordAt<std::uint64_t>(x + size - 8) == wordAt<std::uint64_t>(y + size - 8);
    // The same with half the width: 5 bytes are covered by 0 to 3 and 1 to 4.
    if (size >= 4 && size < 8)
        return wordAt<std::uint32_t>(x) == wordAt<std::uint32_t>(y) &&
               wordAt<std::uint32_t>(x + size - 4) == wordAt<std::uint32_t>(y + size - 4);
    if (size < 4) {
        for (std::size_t i = 0; i < size; ++i) {
            if (x[i] != y[i])
                return false;
        }
        return true;
    }
    return std::memcmp(x, y, size) == 0;
}

// Drops the fraction before checking the range, so 2.9 gives 2 and -0.9 gives 0. The bounds differ
// because -2^63 itself fits in a qint64 while 2^63 does not; NaN and infinities give none. The
// checks must come before the cast, which is undefined for a value that does not fit.
std::optional<qint64> truncateDouble(double value) {
    const double truncated = std::trunc(value);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(truncated) || truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(truncated);
}

std::optional<qint64> truncateUnsigned(std::uint64_t value) {
    if (value > std::uint64_t(INT64_MAX))
        return std::nullopt;
    return qint64(value);
}

// A parser keeps its buffers, grown to the largest text it parsed, for the
// next one. Each thread keeps one spare for its next document (thousands of
// entries are read one after another on a worker), unless it grew past this.
constexpr std::size_t sparedParserCapacity = std::size_t(256) * 1024;
thread_local std::unique_ptr<simdjson::dom::parser> spareParser;

// Moving out leaves the spare empty, so a second document alive on the same thread gets a parser
// of its own instead of overwriting the buffers of the first.
std::unique_ptr<simdjson::dom::parser> takeParser() {
    if (spareParser)
        return std::move(spareParser);
    return std::make_unique<simdjson::dom::parser>();
}

// Keeps the parser for the thread that destroys the document, which need not be the one that
// parsed it. When a spare is already there or the buffers are too large, the parser is freed on
// return.
void spare(std::unique_ptr<simdjson::dom::parser> parser) {
    if (!spareParser && parser->capacity() <= sparedParserCapacity)
        spareParser = std::move(parser);
}

}  // namespace

// Sets the origin, kind and handle together, as they must agree: later reads trust the kind and do
// not ask the element again. The tree pointer may keep an old value, since it is not read for this
// origin.
template <typename Element>
void JsonNode::view(const Element &value) {
    _origin = Origin::document;
    switch (value.type()) {
    case element_type::NULL_VALUE: _kind = Kind::null; break;
    case element_type::OBJECT: _kind = Kind::object; break;
    case element_type::ARRAY: _kind = Kind::array; break;
    case element_type::STRING: _kind = Kind::string; break;
    case element_type::BOOL: _kind = Kind::boolean; break;
    case element_type::INT64: _kind = Kind::integer; break;
    case element_type::UINT64: _kind = Kind::unsignedInteger; break;
    case element_type::DOUBLE: _kind = Kind::floating; break;
    }
    storeHandle(_element, value);
}

struct JsonDocument::Parsed {
    Parsed() = default;
    Parsed(const Parsed &) = delete;
    Parsed &operator=(const Parsed &) = delete;
    // The elements point into the parser's buffers, so the parser is handed on only when the
    // document ends. The next parse overwrites those buffers, and with them whatever an old view
    // refers to.
    ~Parsed() { spare(std::move(parser)); }

    std::unique_ptr<simdjson::dom::parser> parser = takeParser();
    element root;
    Json tree;  // the text, when the fast parser refused it
    bool fromTree = false;
};

JsonDocument::JsonDocument(const QByteArray &utf8Json) : _parsed(std::make_unique<Parsed>()) {
    // The parser reads up to its padding past the end: a text with that much
    // room after it is parsed where it is, any other copied first.
    QByteArray shared = utf8Json;  // its data pointer, read through a copy that shares it
    const bool roomAfter = shared.data_ptr().freeSpaceAtEnd() >= qsizetype(simdjson::SIMDJSON_PADDING);
    // The last argument asks simdjson to copy the text into a padded buffer first. A nonzero error
    // code means refusal; if parseJson then throws too, the constructor fails and Parsed still
    // gives its parser back.
    if (_parsed->parser->parse(utf8Json.constData(), std::size_t(utf8Json.size()), !roomAfter).get(_parsed->root)) {
        _parsed->tree = parseJson(utf8Json);
        _parsed->fromTree = true;
    }
}

JsonDocument::~JsonDocument() = default;

JsonNode JsonDocument::root() const {
    if (_parsed->fromTree)
        return JsonNode(_parsed->tree);
    JsonNode root;
    root.view(_parsed->root);
    return root;
}

namespace {

// A tree of a document's value, as parsing its text gives (which reads a
// number without a sign as unsigned).
Json treeOf(const element &value) {
    switch (value.type()) {
    case element_type::ARRAY: {
        Json array = Json::array();
        const simdjson::dom::array items = value.get_array().value_unsafe();
        for (const element item : items)
            array.push_back(treeOf(item));
        return array;
    }
    case element_type::OBJECT: {
        Json object = Json::object();
        const simdjson::dom::object fields = value.get_object().value_unsafe();
        // Assigning by key lets a repeated key keep its first place and take its last value:
        // {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}.
        for (const simdjson::dom::key_value_pair field : fields)
            object[std::string(field.key)] = treeOf(field.value);
        return object;
    }
    case element_type::INT64: {
        const std::int64_t number = value.get_int64().value_unsafe();
        // simdjson reports 5 as signed, while the tree parser stores it as unsigned. Converting
        // here keeps the number types alike, with -5 staying signed.
        return number >= 0 ? Json(std::uint64_t(number)) : Json(number);
    }
    case element_type::UINT64: return value.get_uint64().value_unsafe();
    case element_type::DOUBLE: return value.get_double().value_unsafe();
    case element_type::STRING: return std::string(value.get_string().value_unsafe());
    case element_type::BOOL: return value.get_bool().value_unsafe();
    case element_type::NULL_VALUE: return nullptr;
    }
    return nullptr;
}

}  // namespace

// Stores the address of the value, not a copy, so a temporary Json must not be viewed beyond the
// expression that makes it.
JsonNode::JsonNode(const Json &value) : _origin(Origin::tree), _tree(&value) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: _kind = Kind::null; break;
    case Json::value_t::object: _kind = Kind::object; break;
    case Json::value_t::array: _kind = Kind::array; break;
    case Json::value_t::string: _kind = Kind::string; break;
    case Json::value_t::boolean: _kind = Kind::boolean; break;
    case Json::value_t::number_integer: _kind = Kind::integer; break;
    case Json::value_t::number_unsigned: _kind = Kind::unsignedInteger; break;
    case Json::value_t::number_float: _kind = Kind::floating; break;
    case Json::value_t::binary: _kind = Kind::null; break;  // never parsed from a text
    }
}

// The getter follows the kind because the simdjson reads check nothing: asking a floating element
// for an integer would misread its bits. An unsigned value above 2^63 - 1 gives none, as does any
// kind that is not a number.
std::optional<qint64> JsonNode::truncated() const {
    const bool inTree = _origin == Origin::tree;
    switch (_kind) {
    case Kind::integer:
        return inTree ? _tree->get<qint64>() : loadHandle<element>(_element).get_int64().value_unsafe();
    case Kind::unsignedInteger:
        return truncateUnsigned(inTree ? _tree->get<std::uint64_t>()
                                       : loadHandle<element>(_element).get_uint64().value_unsafe());
    case Kind::floating:
        return truncateDouble(inTree ? _tree->get<double>() : loadHandle<element>(_element).get_double().value_unsafe());
    default: return std::nullopt;
    }
}

std::string_view JsonNode::text() const {
    if (!isString())
        return {};
    if (_origin == Origin::tree)
        return _tree->get_ref<const std::string &>();
    return loadHandle<element>(_element).get_string().value_unsafe();
}

bool JsonNode::boolean() const {
    if (!isBool())
        return false;
    if (_origin == Origin::tree)
        return _tree->get<bool>();
    return loadHandle<element>(_element).get_bool().value_unsafe();
}

// A document's members are searched to the end even after a match, so that a later duplicate can
// replace an earlier one.
JsonNode JsonNode::find(std::string_view key) const {
    if (!isObject())
        return {};
    JsonNode found;
    if (_origin == Origin::tree) {
        const auto entry = _tree->find(key);
        if (entry != _tree->end())
            found = JsonNode(*entry);
    } else {
        // A tree keeps the last of a key given twice: so does this.
        const simdjson::dom::object fields = loadHandle<element>(_element).get_object().value_unsafe();
        for (const simdjson::dom::key_value_pair field : fields) {
            if (field.key == key)
                found.view(field.value);
        }
    }
    // A null is turned into no value after the search, not during it: {"a":1,"a":null} must read
    // as missing, not as 1.
    return found.isNull() ? JsonNode() : found;
}

// Each member fills at most one place, so the keys should differ from one another. All places are
// cleared first, so a caller may reuse the array for another object, and a node that is not an
// object leaves them all missing.
void JsonNode::findEach(std::span<const std::string_view> keys, std::span<JsonNode> found) const {
    Q_ASSERT(found.size() == keys.size());
    for (JsonNode &node : found) {
        node._origin = Origin::none;  // no value: the rest of the node is never read
        node._kind = Kind::missing;
    }
    // Members mostly come in the order of the keys: each search starts after
    // the key found last, so that it usually ends at its first comparison.
    std::size_t next = 0;
    // With keys a, b, c and members a, c, b, the search makes 1, 2 and 2 comparisons. An unknown
    // member is compared with every key once, which brings next back to where it started, so it
    // does not disturb the order for the members after it.
    const auto placeOf = [&](std::string_view key) -> JsonNode * {
        for (std::size_t tried = 0; tried < keys.size(); ++tried) {
            const std::size_t place = next;
            next = next + 1 == keys.size() ? 0 : next + 1;
            if (sameKey(keys[place], key))
                return &found[place];
        }
        return nullptr;
    };
    if (!isObject())
        return;
    if (_origin == Origin::tree) {
        for (auto member = _tree->begin(); member != _tree->end(); ++member) {
            if (JsonNode *place = placeOf(member.key()); place && !member->is_null())
                *place = JsonNode(*member);
        }
        return;
    }
    // As find: the last of a key given twice wins, and null reads as no value.
    const simdjson::dom::object members = loadHandle<element>(_element).get_object().value_unsafe();
    for (const simdjson::dom::key_value_pair member : members) {
        JsonNode *place = placeOf(member.key);
        if (!place)
            continue;
        place->view(member.value);
        // An earlier duplicate may have filled this place, so a null has to clear it again;
        // skipping the null would leave the old value standing.
        if (place->isNull()) {
            place->_origin = Origin::none;
            place->_kind = Kind::missing;
        }
    }
}

// For a value that is not an array the inner node keeps the origin none, so begin() and end() both
// stay at index 0 and a loop runs no step.
JsonNode::Elements JsonNode::elements() const {
    Elements elements;
    if (isArray())
        elements._array = *this;
    return elements;
}

// A missing value gives an empty text, while a null gives "null". A document's value is rebuilt as
// a tree first, so that one writer decides the format for both origins.
std::string JsonNode::dump() const {
    switch (_origin) {
    case Origin::none: return {};
    case Origin::tree: return _tree->dump();
    case Origin::document: return toTree().dump();
    }
    return {};
}

// Copies the value, so the result may outlive the document. A missing value becomes null here,
// unlike in dump().
Json JsonNode::toTree() const {
    switch (_origin) {
    case Origin::none: return Json();
    case Origin::tree: return *_tree;
    case Origin::document: return treeOf(loadHandle<element>(_element));
    }
    return Json();
}

// A tree's array is walked by the index, which starts at 0; a document's array needs simdjson's
// own position, kept as bytes like the element.
JsonNode::Elements::Iterator JsonNode::Elements::begin() const {
    Iterator iterator;
    iterator._array = _array;
    if (_array._origin == Origin::document)
        storeHandle(iterator._position, loadHandle<element>(_array._element).get_array().value_unsafe().begin());
    return iterator;
}

JsonNode::Elements::Iterator JsonNode::Elements::end() const {
    Iterator iterator;
    iterator._array = _array;
    if (_array._origin == Origin::tree)
        iterator._index = _array._tree->size();
    else if (_array._origin == Origin::document)
        storeHandle(iterator._position, loadHandle<element>(_array._element).get_array().value_unsafe().end());
    return iterator;
}

std::size_t JsonNode::Elements::size() const {
    switch (_array._origin) {
    case Origin::none: return 0;
    case Origin::tree: return _array._tree->size();
    case Origin::document: return loadHandle<element>(_array._element).get_array().value_unsafe().size();
    }
    return 0;
}

// Valid only before end(), as neither branch checks the position. The node returned refers to the
// array's owner, not to this iterator, so it may be kept after the iterator moves on.
JsonNode JsonNode::Elements::Iterator::operator*() const {
    if (_array._origin == Origin::tree)
        return JsonNode((*_array._tree)[_index]);
    JsonNode node;
    node.view(*loadHandle<simdjson::dom::array::iterator>(_position));
    return node;
}

JsonNode::Elements::Iterator &JsonNode::Elements::Iterator::operator++() {
    if (_array._origin == Origin::tree) {
        ++_index;
    } else if (_array._origin == Origin::document) {
        // The stored bytes are not an iterator object, so the position is unpacked, advanced and
        // written back.
        auto position = loadHandle<simdjson::dom::array::iterator>(_position);
        storeHandle(_position, ++position);
    }
    return *this;
}

// Compares positions alone, so both iterators must come from the same array.
bool JsonNode::Elements::Iterator::operator!=(const Iterator &other) const {
    if (_array._origin == Origin::document)
        return loadHandle<simdjson::dom::array::iterator>(_position) != loadHandle<simdjson::dom::array::iterator>(other._position);
    return _index != other._index;
}
