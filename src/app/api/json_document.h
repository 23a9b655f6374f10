#pragma once

#include "api/json_node.h"

#include <QByteArray>

#include <memory>

// A JSON text parsed for reading only, several times faster than a `Json`
// tree: records are read from its nodes straight away. Values keep what a
// tree keeps (integers apart from floats, keys in order). A text the fast
// parser refuses is parsed as a tree instead, so that it reads exactly as
// `parseJson` reads it, or fails as `parseJson` fails.
class JsonDocument {
public:
    explicit JsonDocument(const QByteArray &utf8Json);
    JsonDocument(const JsonDocument &) = delete;
    JsonDocument &operator=(const JsonDocument &) = delete;
    ~JsonDocument();

    // Valid while the document lives.
    JsonNode root() const;

private:
    struct Parsed;
    std::unique_ptr<Parsed> _parsed;
};
