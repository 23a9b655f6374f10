#pragma once

#include <functional>
#include <memory>
#include <vector>

class QObject;
class QWidget;

namespace toolkit {

// Hands a back request (Escape outside any overlay, the mouse's back button,
// Alt+Left) to the handlers of the window: the highest priority first, the
// most recently added first among equals, until one takes it.
class BackDispatcher {
public:
    // A running call's views lie above the dialogs.
    enum Priority { page = 0, router = 50, overlay = 100, call = 150 };
    using Handler = std::function<bool()>;

    // Removes its handler when destroyed.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration &&) noexcept = default;
        Registration &operator=(Registration &&other) noexcept;
        ~Registration();

        bool active() const { return !_dispatcher.expired(); }
        void reset();

    private:
        friend class BackDispatcher;
        std::weak_ptr<BackDispatcher *> _dispatcher;
        int _id = 0;
    };

    BackDispatcher();
    ~BackDispatcher();
    BackDispatcher(const BackDispatcher &) = delete;
    BackDispatcher &operator=(const BackDispatcher &) = delete;

    // The dispatcher of a widget's window, created on first use; it listens to
    // the window's back keys and buttons.
    static BackDispatcher &of(QWidget *widget);

    [[nodiscard]] Registration add(Handler handler, int priority = page);
    // True when a handler took the request.
    bool dispatch();

private:
    struct Entry {
        int id;
        int priority;
        Handler handler;
    };
    void remove(int id);

    std::vector<Entry> _entries;
    int _nextId = 1;
    std::shared_ptr<BackDispatcher *> _self;
};

} // namespace toolkit
