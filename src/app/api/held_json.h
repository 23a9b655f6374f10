#pragma once

#include "api/json_fwd.h"

#include <memory>

// A JSON value kept inside a record: it copies and compares like the value,
// while the record's header needs only the declaration of the JSON type.
class HeldJson {
public:
    HeldJson();  // an empty object
    explicit HeldJson(Json value);
    HeldJson(const HeldJson &other);
    HeldJson &operator=(const HeldJson &other);
    ~HeldJson();

    const Json &value() const { return *_value; }
    Json &value() { return *_value; }

    bool operator==(const HeldJson &other) const;

private:
    std::unique_ptr<Json> _value;
};
