#pragma once

#include <nlohmann/json_fwd.hpp>

// Every JSON value of the application: keeps integer vs. float and key order.
// Declared only here, which is enough for a header whose functions take or
// return JSON values; code that reads or writes them includes "api/json.h".
using Json = nlohmann::ordered_json;
