/*
 * Holds a phone number while it is typed and decides when it goes out through the send hook. An
 * edit marks the draft dirty and may start a timer; the timer, the loss of focus and clear() all
 * lead to save(), which sends the number or refuses it. While the draft is dirty, sync() leaves
 * the text alone, so a change from elsewhere does not overwrite typing.
 */
#include "calls/ui/handsfree_draft.h"

#include "widgets/phone_format.h"

#include <QPointer>

HandsfreeDraft::HandsfreeDraft(Clock &clock, Hooks hooks, QObject *parent)
    : QObject(parent), _clock(clock), _hooks(std::move(hooks)), _text(formatPhoneNumber(_hooks.saved())) {}

QString HandsfreeDraft::number(const QString &text) {
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    return digits;
}

bool HandsfreeDraft::matchesSaved() const { return !_text.isEmpty() && number(_text) == _hooks.saved(); }

void HandsfreeDraft::setText(const QString &text) {
    _text = text;
    Q_EMIT changed();
}

void HandsfreeDraft::edit(const QString &text) {
    _text = text;
    _dirty = true;
    _notSaved = false;
    _timer.cancel();
    // An emptied field starts no timer: its removal waits for save(), focusLost() or clear().
    if (!text.isEmpty() && isValidPhoneNumber(text) && number(text) != _hooks.saved())
        _timer = _clock.singleShot(saveDelay, [this] { _hooks.detach(save()); });
    Q_EMIT changed();
}

void HandsfreeDraft::focusGained() {
    if (_text.isEmpty())
        setText(QStringLiteral("+"));
}

QCoro::Task<> HandsfreeDraft::focusLost() {
    if (_text.trimmed() == QLatin1String("+"))
        setText(QString());
    co_await save();
}

QCoro::Task<> HandsfreeDraft::save() {
    if (!_dirty)
        co_return;
    _timer.cancel();
    const QString wanted = number(_text);
    // Typing back to the saved number needs no send: "+49 30" and a saved "+4930" compare equal.
    if (wanted == _hooks.saved()) {
        _dirty = false;
        _notSaved = false;
        Q_EMIT changed();
        co_return;
    }
    if (!isValidPhoneNumber(_text)) {
        _notSaved = true;
        Q_EMIT changed();
        co_return;
    }
    _notSaved = false;
    Q_EMIT changed();
    // The draft may be destroyed while the send runs, so no member is touched before this guard is
    // checked.
    QPointer<HandsfreeDraft> self(this);
    co_await _hooks.send(_text);
    if (!self)
        co_return;
    // After a failure the number saved before shows again.
    if (number(_text) == _hooks.saved())
        _dirty = false;
    setText(formatPhoneNumber(_hooks.saved()));
}

QCoro::Task<> HandsfreeDraft::clear() {
    _timer.cancel();
    _text.clear();
    _dirty = true;
    _notSaved = false;
    Q_EMIT changed();
    co_await save();
}

void HandsfreeDraft::sync() {
    if (_dirty)
        return;
    const QString shown = formatPhoneNumber(_hooks.saved());
    if (_text != shown)
        setText(shown);
}

std::optional<QString> HandsfreeDraft::leave() {
    _timer.cancel();
    if (_dirty && number(_text) != _hooks.saved() && isValidPhoneNumber(_text))
        return _text;
    return std::nullopt;
}
