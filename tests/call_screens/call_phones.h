#pragma once

// Signed-in applications against one loopback service, each with its call
// controller mounted the way the application core mounts it and, once its
// window opens, the call overlay of its root view.
#include "chat_window.h"

#include "calls/call_service.h"
#include "calls/ui/call_overlay.h"
#include "state/call_mount.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <list>
#include <memory>

class CallPhones : public ChatClients {
protected:
    // The windows and states go before the controllers they mirror, and the
    // controllers while the engines of a derived fixture still live: the
    // engines wait for the media of the calls that the controllers close.
    void TearDown() override {
        for (ChatClient &client : clients) {
            client.window.reset();
            runTask(client.state->dispose());
        }
        for (auto &calls : controllers)
            calls->dispose();
        clients.clear();
        controllers.clear();
    }

    // A signed-in client whose controller makes its media links with `engine`.
    ChatClient &phone(const QString &name, PeerEngine &engine) {
        ChatClient &client = signIn(name);
        controllers.push_back(mountCalls(*client.state, CallMedia{&engine, {}, &usage}));
        return client;
    }
    static CallService &calls(const ChatClient &client) { return *client.state->calls(); }

    // Opens the client's window and waits for what its first activation starts:
    // the application resumes, and its call controller asks the service which
    // call runs. A call that a test puts the controller into directly is one
    // the service does not know: an answer still to come would end it.
    static void openSettledWindow(ChatClient &client, QSize size) {
        client.openWindow(size);
        EXPECT_TRUE(waitUntil([&client] {
            return QGuiApplication::applicationState() == Qt::ApplicationActive && client.state->detachedRunning() == 0;
        }));
    }

    static CallOverlay *overlay(const ChatClient &client) { return client.window->findChild<CallOverlay *>(); }

    // Clicks the visible control with that key, as a pointer would.
    static bool click(const ChatClient &client, const QString &key) {
        auto *control = client.find<QWidget>(key);
        if (!control)
            return false;
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        return true;
    }

    // Presses in the middle, moves the pointer by `by` in two steps (the
    // first passes the drag threshold) and lets go where the pointer is.
    static void drag(QWidget *widget, QPoint by) {
        const QPoint from = widget->rect().center();
        const QPointF pressedAt = widget->mapToGlobal(QPointF(from));
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        for (const QPoint step : {by / 2, by}) {
            const QPointF global = pressedAt + step;
            QMouseEvent move(QEvent::MouseMove, widget->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &move);
        }
        const QPointF global = pressedAt + by;
        QMouseEvent release(QEvent::MouseButtonRelease, widget->mapFromGlobal(global), global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }

    // The text of the visible status line.
    static QString status(const ChatClient &client) {
        auto *line = client.find<QLabel>(QStringLiteral("call-status"));
        return line ? line->text() : QString();
    }

    DataUsage usage;
    std::list<std::unique_ptr<CallService>> controllers;
};
