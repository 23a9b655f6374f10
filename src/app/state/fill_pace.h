#pragma once

#include <chrono>
#include <cstdint>

// How many cache downloads may run at once: widens while fetches are quick,
// narrows when they are slow or fail. Always between 2 and 16.
class FillPace {
public:
    static constexpr int least = 2;
    static constexpr int most = 16;
    static constexpr std::chrono::microseconds slowAfter{4'000'000};
    static constexpr std::chrono::microseconds fastWithin{1'500'000};

    explicit FillPace(int allowed = most);

    int allowed() const { return _allowed; }
    // Called once for every finished fetch.
    void done(bool ok, std::int64_t bytes, std::chrono::microseconds elapsed);

private:
    int _allowed;
};
