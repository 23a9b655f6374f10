#pragma once

#include "api/json.h"
#include "api/json_read.h"

#include <gtest/gtest.h>

// A reader of one record type, for tables of malformed records.
using RecordReader = void (*)(const Json &);

template <typename Record>
void readAs(const Json &json) {
    Record::fromJson(json);
}

// Expects the reader to refuse the JSON with a FormatException naming the key.
inline void expectRefused(RecordReader read, const Json &json, const char *key) {
    try {
        read(json);
        ADD_FAILURE() << "accepted " << json.dump();
    } catch (const FormatException &error) {
        EXPECT_EQ(error.key(), QString::fromLatin1(key)) << error.what();
    }
}
