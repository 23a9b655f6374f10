#pragma once

#include "screens/chat/composer_rules.h"

#include <QPlainTextEdit>

#include <functional>

// The composer's text field: 16 px text that grows from one to six lines,
// the composer's input rules on every edit of the user, and the Enter rules.
class ComposerField : public QPlainTextEdit {
    Q_OBJECT
public:
    // `capitalizeNext` is the composer's flag, which the first-letter rule reads and clears.
    ComposerField(bool &capitalizeNext, QWidget *parent = nullptr);

    void setEnterSends(bool on) { _enterSends = on; }
    // Turns off the input method's learning (private keyboard).
    void setPrivateKeyboard(bool on);
    // Sets the text without the input rules, the caret at its end.
    void setProgramText(const QString &text);
    QString text() const { return toPlainText(); }
    // The text with its selection, and the same set back without the input rules.
    ComposerText value() const { return current(); }
    void setProgramValue(const ComposerText &value);
    // Runs a change of the text that is not the user's typing (the emoji panel's): the input rules still
    // apply, but no edited signal follows.
    void changeUntyped(const std::function<void()> &change);

Q_SIGNALS:
    // The user changed the text.
    void edited();
    // Enter (by the rules) asked to send.
    void sendRequested();
    // The paste command (its key or the context menu's entry) was given: the
    // conversation decides between files and the ordinary text paste (`paste`).
    void pasteRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ComposerText current() const;
    void apply(const ComposerText &value);
    void onChanged();
    void fitHeight();

    bool &_capitalizeNext;
    bool _enterSends = true;
    bool _programmatic = false;
    bool _untyped = false;
    ComposerText _last;
};
