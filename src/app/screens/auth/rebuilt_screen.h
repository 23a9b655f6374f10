#pragma once

#include "l10n/translator.h"

#include <QPointer>
#include <QWidget>

class AuthState;
class QLineEdit;
class QVBoxLayout;

// A view that draws itself anew: `render` builds the whole content again, in
// the view's language, at every change it cares for. The view keeps its texts
// in its record; the focused field (found again by its control key) keeps the
// focus and caret, and a step page keeps its scroll position while its step
// stays the same.
class RebuiltView : public QWidget {
    Q_OBJECT
public:
    explicit RebuiltView(QWidget *parent = nullptr);

protected:
    // The content for the state now.
    virtual QWidget *build() = 0;
    // The interface language of the content.
    virtual QString language() const = 0;
    void render();

private:
    QVBoxLayout *_layout;
    QPointer<QWidget> _content;
};

// A signed-out screen, drawn anew at every change of the state or of the
// screen's own record.
class RebuiltScreen : public RebuiltView {
    Q_OBJECT
public:
    explicit RebuiltScreen(AuthState &state, QWidget *parent = nullptr);

    AuthState &state() const { return _state; }
    // The text of a key in the interface language.
    QString text(const QString &key, const l10n::Params &params = {}) const;

protected:
    QString language() const override;

private:
    AuthState &_state;
};
