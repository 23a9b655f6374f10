#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

class QToolButton;

// A rounded text field with a button that switches between the keyboard and
// the page's emoji panel. The page owns what it shows: whether its panel is
// open, and the field's text (the pill's field, which it reads and writes).
class EmojiPill : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QColor background;
        QColor textColour;
        QColor iconColour;
        bool emojiOpen = false;
        std::function<void()> onToggle;
        QString hint;
        int maxLines = 5;
        bool privateKeyboard = false;
    };

    explicit EmojiPill(Inputs inputs, QWidget *parent = nullptr);

    QPlainTextEdit *field() const { return _field; }
    QToolButton *toggle() const { return _toggle; }
    // The page's panel opened or closed.
    void setEmojiOpen(bool open);
    // The field grows up to that many lines, then scrolls.
    void setMaxLines(int lines);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fitHeight();

    Inputs _inputs;
    QToolButton *_toggle;
    QPlainTextEdit *_field;
};
