#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The test session's notification server (dunst, started by
// scripts/in-test-session.sh): what it showed, and a user's clicks on it.
class NotificationServer {
public:
    struct Shown {
        QString serverId, application, summary, body, urgency, category, icon;
    };

    // Whether the test session runs one.
    static bool running();

    // Closes everything and forgets what was shown.
    void reset();
    // Every notification shown since the last reset, in order.
    std::vector<Shown> shown() const;
    // Waits until `count` notifications were shown.
    bool waitForShown(std::size_t count) const;
    int displayedCount() const;
    // Opens the notification's context menu and picks the entry of the action
    // ("default" is a click on the body); answers the menu's entries.
    QStringList pick(const QString &serverId, const QString &action) const;
};
