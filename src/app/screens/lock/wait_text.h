#pragma once

#include <QString>

#include <chrono>

// The time left of a wait, rounded up at each unit: "30 s", "2 min", "1 h".
QString waitText(std::chrono::milliseconds left);
