/*
 * Turns each edit of the document into a ruled one: the change is compared with _last, the text
 * accepted before it, and written back only where the composer's rules alter it. Writes made by
 * the program go through apply, whose _programmatic guard keeps them out of that path and which
 * renews _last itself. Keys and the context menu end in signals, so sending and pasting are left
 * to the listener. The height follows the line count after every accepted change and every resize.
 */
#include "screens/chat/composer_field.h"

#include "screens/chat/chat_look.h"
#include "toolkit/theme.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTextBlock>

namespace {

constexpr int maxLines = 6;
constexpr int textSize = 16;

}  // namespace

// The flag is held by reference and cleared through it when the rules run, so its owner must
// outlive the field.
ComposerField::ComposerField(bool &capitalizeNext, QWidget *parent)
    : QPlainTextEdit(parent), _capitalizeNext(capitalizeNext) {
    setObjectName(QStringLiteral("composer-field"));
    setFrameShape(QFrame::NoFrame);
    // Tab moves the keyboard focus on instead of entering a tab character.
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    document()->setDocumentMargin(6);
    useChatTextSize(this, textSize);
    connect(document(), &QTextDocument::contentsChanged, this, &ComposerField::onChanged);
    fitHeight();
}

void ComposerField::setPrivateKeyboard(bool on) {
    setInputMethodHints(on ? Qt::ImhNoPredictiveText | Qt::ImhSensitiveData : Qt::ImhNone);
}

ComposerText ComposerField::current() const {
    const QTextCursor cursor = textCursor();
    return {toPlainText(), cursor.anchor(), cursor.position()};
}

// setPlainText reports its change at once, so without the guard onChanged would run the rules on
// the program's own text. Both positions are clamped to the new text, since QTextCursor refuses
// one out of range. The first call moves anchor and caret together, the second the caret alone: 5
// then 2 restores a selection made backwards.
void ComposerField::apply(const ComposerText &value) {
    const QScopedValueRollback<bool> guard(_programmatic, true);
    setPlainText(value.text);
    QTextCursor cursor(document());
    cursor.setPosition(qMin<int>(value.selectionStart, value.text.size()));
    cursor.setPosition(qMin<int>(value.selectionEnd, value.text.size()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    _last = current();
}

void ComposerField::setProgramText(const QString &text) {
    const int end = int(text.size());
    setProgramValue({text, end, end});
}

void ComposerField::setProgramValue(const ComposerText &value) {
    // onChanged returns early for this write, so the height has to be fitted here.
    apply(value);
    fitHeight();
}

void ComposerField::changeUntyped(const std::function<void()> &change) {
    const QScopedValueRollback<bool> guard(_untyped, true);
    change();
}

void ComposerField::onChanged() {
    if (_programmatic)
        return;
    // Copied now because apply replaces _last, and the test for the signal needs the old text. A
    // keystroke refused at the length limit leaves the text equal to it, so no edited signal goes
    // out.
    const QString before = _last.text;
    const ComposerText typed = current();
    const ComposerText ruled = applyComposerRules(_last, typed, _capitalizeNext);
    if (ruled != typed)
        apply(ruled);
    _last = ruled;
    fitHeight();
    if (ruled.text != before && !_untyped)
        Q_EMIT edited();
}

void ComposerField::keyPressEvent(QKeyEvent *event) {
    if (composerKey(event->key(), event->modifiers(), event->isAutoRepeat(), _enterSends) == ComposerKey::send) {
        event->accept();
        Q_EMIT sendRequested();
        return;
    }
    // Caught before the base class, which would insert the clipboard's text itself.
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        Q_EMIT pasteRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerField::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction *action : menu->actions())
        if (action->objectName() == QLatin1String("edit-paste")) {
            // The menu's own paste is disconnected first; otherwise one click would both insert
            // the text and emit the signal.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, &ComposerField::pasteRequested);
        }
    menu->popup(event->globalPos());
}

void ComposerField::resizeEvent(QResizeEvent *event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text differently, so the line count may change without an edit.
    fitHeight();
}

void ComposerField::fitHeight() {
    const QFontMetrics metrics(font());
    int lines = 0;
    // Wrapped lines are counted per paragraph, with at least one for a paragraph not laid out yet:
    // paragraphs of 3, 0 and 5 lines give 9, shown at the height of 6 with scrolling.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    // Up to six lines the field grows and shows no scroll bar; beyond, it scrolls.
    setVerticalScrollBarPolicy(lines > maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    lines = qBound(1, lines, maxLines);
    // With a document margin of 6 and no frame this is 14, so three lines spaced 20 px apart need
    // 74 px.
    const int margins = int(document()->documentMargin() * 2) + frameWidth() * 2 + 2;
    const int height = lines * metrics.lineSpacing() + margins;
    // Setting the height causes another resize event, which comes back here; the comparison ends
    // that loop.
    if (height != this->height())
        setFixedHeight(height);
}
