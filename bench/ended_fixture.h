#pragma once

#include <memory>

// The one fixture of a benchmark program that holds an application state:
// made on first use and ended by `main` while the application object still
// exists, so that its sockets and timers go with the event loop that owns
// them (a static fixture would outlive it and leak them).
template <typename Fixture>
class EndedFixture {
public:
    Fixture &get() {
        if (!_fixture)
            _fixture = std::make_unique<Fixture>();
        return *_fixture;
    }
    void end() { _fixture.reset(); }

private:
    std::unique_ptr<Fixture> _fixture;
};
