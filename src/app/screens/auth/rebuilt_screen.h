#pragma once

#include "l10n/translator.h"

#include <QPointer>
#include <QWidget>

class AuthState;
class QLineEdit;
class QVBoxLayout;

// A screen that draws itself anew from its state: `render` builds the whole
// content again, in the interface language, at every change of the state or
// of the screen's own record. The screen keeps its texts in its record; the
// focused field (found again by its control key) keeps the focus and caret,
// and a step page keeps its scroll position while its step stays the same.
class RebuiltScreen : public QWidget {
    Q_OBJECT
public:
    explicit RebuiltScreen(AuthState &state, QWidget *parent = nullptr);

    AuthState &state() const { return _state; }
    // The text of a key in the interface language.
    QString text(const QString &key, const l10n::Params &params = {}) const;

protected:
    // The content for the state now.
    virtual QWidget *build() = 0;
    void render();

private:
    AuthState &_state;
    QVBoxLayout *_layout;
    QPointer<QWidget> _content;
};
