/*
 * Gives each HeldJson a tree of its own on the heap, so a copy shares no data with its source.
 * Declaring the copy operations suppresses implicit moves, so the pointer is never null.
 */
#include "api/held_json.h"

#include "api/json.h"

HeldJson::HeldJson() : _value(std::make_unique<Json>(Json::object())) {}

HeldJson::HeldJson(Json value) : _value(std::make_unique<Json>(std::move(value))) {}

HeldJson::HeldJson(const HeldJson &other) : _value(std::make_unique<Json>(*other._value)) {}

HeldJson &HeldJson::operator=(const HeldJson &other) {
    if (this != &other)
        *_value = *other._value;
    return *this;
}

HeldJson::~HeldJson() = default;

bool HeldJson::operator==(const HeldJson &other) const { return *_value == *other._value; }
