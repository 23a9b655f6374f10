/*
 * Lays out the search bar and turns its input into signals, while the search itself lives in a
 * ChatSearch owned elsewhere. Typing, Enter, the arrows and the back button only emit; the
 * receiver changes the search and then calls show with it, which brings the counter and arrows up
 * to date. Without that call the bar keeps showing the previous result.
 */
#include "screens/chat/chat_search_bar.h"

#include "l10n/l10n.h"
#include "screens/chat/chat_search.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/chat_list_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Makes one arrow button. The key becomes its object name, and the tooltip doubles as the
// accessible name because the button shows only an icon. The icon takes its colour from the theme
// in force at this moment.
QToolButton *barButton(QWidget *parent, const QString &key, const QString &icon, const QString &tooltip) {
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setAutoRaise(true);
    // Neither a click nor Tab moves the focus here.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(toolkit::icon(icon, Theme::current().color(ColorRole::onSurface), 24));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

}  // namespace

ChatSearchBar::ChatSearchBar(bool privateKeyboard, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chat-search-bar"));
    const QLocale here = locale();
    const Theme &theme = Theme::current();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    auto *back = new RoundButton(QStringLiteral("arrow_back"), l10n::tr(here, QStringLiteral("close")), false, this);
    back->setObjectName(QStringLiteral("chat-search-close"));
    back->setFocusPolicy(Qt::NoFocus);
    connect(back, &QAbstractButton::clicked, this, &ChatSearchBar::closeRequested);
    row->addWidget(back);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("chat-search-field"));
    _field->setPlaceholderText(l10n::tr(here, QStringLiteral("search_in_chat")));
    // The placeholder serves as the accessible name too, as no separate label stands beside the
    // field.
    _field->setAccessibleName(_field->placeholderText());
    _field->setFrame(false);
    _field->setFont(theme.font(TextStyle::bodyLarge));
    _field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // Asks the input method not to predict words and to treat the text as sensitive. These are
    // hints, read once here, so a later change of the setting does not reach an existing bar.
    if (privateKeyboard)
        _field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    // textEdited fires for the user's own edits only, so clearing or setting the text from code
    // starts no new search.
    connect(_field, &QLineEdit::textEdited, this, &ChatSearchBar::textEdited);
    // Enter goes to the next older hit, the same as the up arrow.
    connect(_field, &QLineEdit::returnPressed, this, [this] { Q_EMIT stepRequested(+1); });
    row->addWidget(_field, 1);
    _counter = new QLabel(this);
    _counter->setObjectName(QStringLiteral("chat-search-counter"));
    _counter->setFont(theme.font(TextStyle::labelLarge));
    row->addWidget(_counter);
    _older = barButton(this, QStringLiteral("chat-search-older"), QStringLiteral("keyboard_arrow_up"),
                       l10n::tr(here, QStringLiteral("search_older")));
    // The arrows leave the focus in the field, so typing goes on after a step.
    connect(_older, &QToolButton::clicked, this, [this] {
        Q_EMIT stepRequested(+1);
        _field->setFocus();
    });
    row->addWidget(_older);
    _newer = barButton(this, QStringLiteral("chat-search-newer"), QStringLiteral("keyboard_arrow_down"),
                       l10n::tr(here, QStringLiteral("search_newer")));
    connect(_newer, &QToolButton::clicked, this, [this] {
        Q_EMIT stepRequested(-1);
        _field->setFocus();
    });
    row->addWidget(_newer);
}

// Reads the search without changing it. With five hits and the first in focus the counter is
// "1/5", older is enabled and newer disabled; without hits both are disabled. The overload hides
// QWidget::show, which the class brings back with a using declaration, and does not make the bar
// itself visible.
void ChatSearchBar::show(const ChatSearch &search) {
    const QString counter = search.counterText();
    _counter->setText(counter);
    _counter->setVisible(!counter.isEmpty());
    _older->setEnabled(search.canStepOlder());
    _newer->setEnabled(search.canStepNewer());
}

// Fills the background, then draws a one pixel line along the bottom edge over it.
void ChatSearchBar::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.fillRect(rect(), theme.color(ColorRole::surface));
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme.color(ColorRole::outlineVariant));
}
