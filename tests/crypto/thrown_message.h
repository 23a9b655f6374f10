#pragma once

#include <string>

// The message of the Exception that action throws, or a note that it threw none.
template <typename Exception, typename Action>
std::string thrownMessage(Action &&action) {
    try {
        action();
    } catch (const Exception &error) {
        return error.what();
    }
    return "(nothing thrown)";
}
