#pragma once

#include "api/json.h"
#include "api/json_document.h"
#include "api/json_read.h"

#include <gtest/gtest.h>

#include <type_traits>

// A reader of one record type, for tables of malformed records: it reads the
// record from the tree, or from a read-only document of the same text.
using RecordReader = void (*)(const Json &, bool fromDocument);

template <typename Record>
void readAs(const Json &json, bool fromDocument) {
    if constexpr (std::is_invocable_v<decltype(&Record::fromJson), JsonNode>) {
        if (fromDocument) {
            const JsonDocument document(dumpJson(json));
            Record::fromJson(document.root());
            return;
        }
    }
    Record::fromJson(json);
}

// Expects the reader to refuse the JSON with a FormatException naming the
// key, from the tree and from the document alike.
inline void expectRefused(RecordReader read, const Json &json, const char *key) {
    for (const bool fromDocument : {false, true}) {
        try {
            read(json, fromDocument);
            ADD_FAILURE() << "accepted " << json.dump() << (fromDocument ? " (document)" : " (tree)");
        } catch (const FormatException &error) {
            EXPECT_EQ(error.key(), QString::fromLatin1(key)) << error.what();
        }
    }
}
