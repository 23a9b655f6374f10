#pragma once

#include "api/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The hands-free number as the user types it: saved 800 ms after the last
// keystroke that leaves a valid new number, when the field is left or "done"
// is pressed, and at once when cleared. An invalid number is never sent; it
// marks the draft "not saved" until the next edit. The saved number replaces
// an untouched draft when it changes elsewhere.
class HandsfreeDraft : public QObject {
    Q_OBJECT
public:
    static constexpr Clock::Duration saveDelay{800};

    struct Hooks {
        // The account's number, without blanks.
        std::function<QString()> saved;
        // Sends the text (trimmed by the receiver); true when it was saved.
        std::function<QCoro::Task<bool>(QString text)> send;
        // Runs a save that nobody awaits (the timer's).
        std::function<void(QCoro::Task<> save)> detach;
    };

    HandsfreeDraft(Clock &clock, Hooks hooks, QObject *parent = nullptr);

    const QString &text() const { return _text; }
    bool dirty() const { return _dirty; }
    bool notSaved() const { return _notSaved; }
    bool saveDue() const { return _timer.active(); }
    // The check mark: the field's number is the saved one.
    bool matchesSaved() const;

    // Every change of the field's text.
    void edit(const QString &text);
    // The field took the focus: an empty field gets "+" (no edit).
    void focusGained();
    // The field lost the focus: a lone "+" goes, then the draft saves.
    QCoro::Task<> focusLost();
    // "done", or the end of the delay.
    QCoro::Task<> save();
    // The clear button: removes the number at once.
    QCoro::Task<> clear();
    // The saved number changed: shown unless the user is editing.
    void sync();
    // The page closes: the timer stops, and the number still to send, if any.
    std::optional<QString> leave();

Q_SIGNALS:
    // The text was replaced by the draft (not by the user), or a flag changed.
    void changed();

private:
    void setText(const QString &text);
    static QString number(const QString &text);

    Clock &_clock;
    Hooks _hooks;
    QString _text;
    bool _dirty = false;
    bool _notSaved = false;
    TimerHandle _timer;
};
