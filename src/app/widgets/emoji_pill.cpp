/*
 * Lays out a toggle button and a text field over a painted rounded background, and keeps the
 * field's height in step with its content. A click only calls the page's `onToggle`; the icon and
 * label change when the page answers with setEmojiOpen(). Document changes and a new line limit
 * both lead to fitHeight(), which sets the height within that limit.
 */
#include "widgets/emoji_pill.h"

#include "l10n/l10n.h"
#include "toolkit/icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr int radius = 24;
constexpr int buttonSide = 48;
constexpr int textPixels = 16;

}  // namespace

EmojiPill::EmojiPill(Inputs inputs, QWidget *parent) : QWidget(parent), _inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("emoji-pill"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(0);
    _toggle = new QToolButton(this);
    _toggle->setObjectName(QStringLiteral("emoji-pill-toggle"));
    _toggle->setAutoRaise(true);
    _toggle->setFixedSize(buttonSide, buttonSide);
    _toggle->setIconSize(QSize(24, 24));
    connect(_toggle, &QToolButton::clicked, this, [this] {
        if (_inputs.onToggle)
            _inputs.onToggle();
    });
    // Bottom alignment keeps the button beside the last line as the field grows.
    row->addWidget(_toggle, 0, Qt::AlignBottom);

    _field = new QPlainTextEdit(this);
    _field->setObjectName(QStringLiteral("emoji-pill-field"));
    _field->setFrameShape(QFrame::NoFrame);
    _field->setPlaceholderText(_inputs.hint);
    _field->setAccessibleName(_inputs.hint);
    // Tab moves on to the next widget instead of typing a tab character, so keyboard users can
    // leave the field.
    _field->setTabChangesFocus(true);
    _field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont font = _field->font();
    font.setPixelSize(textPixels);
    _field->setFont(font);
    QPalette palette = _field->palette();
    // The field's own base would otherwise cover the background that paintEvent() draws behind it.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, _inputs.textColour);
    palette.setColor(QPalette::PlaceholderText, _inputs.iconColour);
    _field->setPalette(palette);
    // One line asks for a single-line keyboard; the input method learns nothing while the keyboard is private.
    Qt::InputMethodHints hints = _inputs.maxLines > 1 ? Qt::ImhMultiLine : Qt::ImhNone;
    if (_inputs.privateKeyboard)
        hints |= Qt::ImhNoPredictiveText | Qt::ImhSensitiveData;
    _field->setInputMethodHints(hints);
    if (_inputs.maxLines <= 1)
        _field->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The signal reports later edits only, which is why the constructor also calls fitHeight()
    // itself at the end.
    connect(_field->document(), &QTextDocument::contentsChanged, this, &EmojiPill::fitHeight);
    row->addWidget(_field, 1);
    setEmojiOpen(_inputs.emojiOpen);
    fitHeight();
}

void EmojiPill::setEmojiOpen(bool open) {
    // The state is stored without calling `onToggle`, so the page can call this from its own
    // handler without a loop. The icon and label name what a click leads to: the keyboard while
    // the panel is open.
    _inputs.emojiOpen = open;
    const QString label = l10n::tr(locale(), open ? QStringLiteral("show_keyboard") : QStringLiteral("emoji_button"));
    _toggle->setIcon(toolkit::icon(open ? QStringLiteral("keyboard") : QStringLiteral("insert_emoticon"),
                                   _inputs.iconColour, 24));
    _toggle->setToolTip(label);
    _toggle->setAccessibleName(label);
}

void EmojiPill::setMaxLines(int lines) {
    if (lines == _inputs.maxLines)
        return;
    _inputs.maxLines = lines;
    fitHeight();
}

void EmojiPill::fitHeight() {
    // 1 to the maximum lines, at least as high as the button.
    const int lineHeight = _field->fontMetrics().lineSpacing();
    // A QPlainTextEdit's document gives its height in lines, not pixels, and wrapped lines count
    // too. The inner max() keeps the upper bound at 1 or more, as clamp() requires.
    const int lines = std::clamp(int(_field->document()->size().height()), 1, std::max(1, _inputs.maxLines));
    // With 19 px lines and a document margin of 4, three lines need 57 + 8 + 4 = 69 px. One line
    // needs only 31 and is raised to the button's 48.
    const int height = std::max(buttonSide, lines * lineHeight + 2 * int(_field->document()->documentMargin()) + 4);
    _field->setFixedHeight(height);
}

void EmojiPill::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_inputs.background);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}
