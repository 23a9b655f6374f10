/*
 * Builds a password input with a reveal toggle and, on request, a caption, a helper text and a
 * strength bar. The bar listens to the line edit's text: each change hides it or scores the text,
 * updates the level and starts a colour fade, and paintEvent() draws from the level and the colour
 * the fade has reached. Whether the password is revealed is stored nowhere but in the line edit's
 * echo mode, which revealed() reads and setRevealed() writes.
 */
#include "widgets/password_strength.h"

#include "l10n/l10n.h"
#include "state/signup_checks.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/theme.h"
#include "widgets/common.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;
using toolkit::ColorRole;
using toolkit::Theme;

namespace {

// Hides a password behind "•".
class BulletStyle : public QProxyStyle {
public:
    // Line edits ask their style for the masking character; 0x2022 is the code point of "•". Other
    // hints pass through unchanged.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

QColor strengthColor(int level, const Theme &theme) {
    switch (level) {
    case 2: return QColor(0xFFF57C00);
    case 3: return QColor(0xFF689F38);
    case 4: return e2eeGreen(theme);
    // Levels 0 and 1 both end up here and share the error colour.
    default: return theme.color(ColorRole::error);
    }
}

} // namespace

PasswordStrengthBar::PasswordStrengthBar(QLineEdit *controller, QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(controller, &QLineEdit::textChanged, this, &PasswordStrengthBar::changed);
    // textChanged reports later changes only, so text already in the field is scored here.
    changed(controller->text());
}

void PasswordStrengthBar::changed(const QString &text) {
    setVisible(!text.isEmpty());
    // The level and the colour stay as they were, so the next text typed fades from the last
    // colour shown.
    if (text.isEmpty())
        return;
    // The clamp keeps the level within the four segments and the label key between "pw_strength_0"
    // and "pw_strength_4".
    const int level = std::clamp(passwordStrength(text), 0, 4);
    const QColor target = strengthColor(level, Theme::current());
    // The first time there is no earlier colour, so the fade starts at its target and nothing
    // visibly changes.
    const QColor from = _shown.isValid() ? _shown : target;
    _level = level;
    setAccessibleName(label());
    // Two fades running together would both write _shown. The new one starts from the colour the
    // old one had reached, so the change stays smooth.
    if (_fade)
        _fade->stop();
    _fade = toolkit::motion::animate(this, from, target, 200ms, [this](const QVariant &value) {
        _shown = value.value<QColor>();
        update();
    });
    // The label and the number of filled segments change at once; only the colour is animated.
    update();
}

QString PasswordStrengthBar::label() const { return l10n::tr(locale(), QStringLiteral("pw_strength_") + QString::number(_level)); }

QColor PasswordStrengthBar::levelColor() const { return strengthColor(_level, Theme::current()); }

QSize PasswordStrengthBar::sizeHint() const { return {200, 24}; }

void PasswordStrengthBar::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = theme.font(toolkit::TextStyle::bodySmall);
    const QString text = label();
    // The 12 pixels are the space between the last segment and the label; drawText() below adds
    // them back to find where the text starts.
    const int labelWidth = QFontMetrics(font).horizontalAdvance(text) + 12;
    const qreal gap = 4;
    // With a width of 300 and a label of 48 pixels, labelWidth is 60 and each segment gets (300 -
    // 60 - 12) / 4 = 57 pixels, so the second one starts at 61.
    const qreal segment = (width() - labelWidth - 3 * gap) / 4.0;
    const QColor filled = _shown.isValid() ? _shown : levelColor();
    for (int i = 0; i < 4; ++i) {
        painter.setPen(Qt::NoPen);
        // At least one segment is filled, even at level 0, because filledSegments() never returns
        // less than 1.
        painter.setBrush(i < filledSegments() ? filled : theme.color(ColorRole::surfaceContainerHighest));
        painter.drawRoundedRect(QRectF(i * (segment + gap), height() / 2.0 - 2, segment, 4), 2, 2);
    }
    painter.setFont(font);
    painter.setPen(filled);
    painter.drawText(QRect(width() - labelWidth + 12, 0, labelWidth - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

PasswordField::PasswordField(Options options, QWidget *parent)
    : QWidget(parent), _field(new QLineEdit), _strength(options.strength) {
    const Theme &theme = Theme::current();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!options.label.isEmpty()) {
        auto *caption = new QLabel(options.label);
        caption->setTextFormat(Qt::PlainText);
        caption->setFont(theme.font(toolkit::TextStyle::bodySmall));
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, theme.color(ColorRole::onSurfaceVariant));
        caption->setPalette(palette);
        caption->setBuddy(_field);
        layout->addWidget(caption);
    }
    auto *style = new BulletStyle;
    // setStyle() does not take ownership, so the field is made the parent and deletes the style
    // along with itself.
    style->setParent(_field);
    _field->setStyle(style);
    _field->setEchoMode(QLineEdit::Password);
    _field->setAccessibleName(options.label);
    _field->setEnabled(options.enabled);
    _field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);
    styleTextField(_field);
    // The action starts without icon or text; setRevealed() supplies both.
    _toggle = _field->addAction(QIcon(), QLineEdit::TrailingPosition);
    _toggle->setObjectName(QStringLiteral("password-toggle"));
    connect(_toggle, &QAction::triggered, this, [this] { setRevealed(!revealed()); });
    // Calling an empty std::function throws, so Return is connected only when a handler was given.
    if (options.onSubmit)
        connect(_field, &QLineEdit::returnPressed, this, options.onSubmit);
    layout->addWidget(_field);
    // Must come after _toggle is created, since it sets the icon, tooltip and text of that action.
    setRevealed(false);

    if (!options.helper.isEmpty()) {
        auto *helper = new QLabel(options.helper);
        helper->setTextFormat(Qt::PlainText);
        helper->setWordWrap(true);
        helper->setFont(theme.font(toolkit::TextStyle::bodySmall));
        QPalette palette = helper->palette();
        palette.setColor(QPalette::WindowText, theme.color(ColorRole::onSurfaceVariant));
        helper->setPalette(palette);
        layout->addWidget(helper);
    }
    if (options.strength)
        layout->addWidget(new PasswordStrengthBar(_field));
    // Focus events go to the inner line edit and not to this widget, hence the filter.
    _field->installEventFilter(this);
}

bool PasswordField::revealed() const { return _field->echoMode() == QLineEdit::Normal; }

void PasswordField::setRevealed(bool revealed) {
    _field->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    const Theme &theme = Theme::current();
    // Icon and tip describe what the next click does, not the present state: a revealed password
    // shows "visibility_off" and the hide text.
    _toggle->setIcon(toolkit::icon(revealed ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                                   theme.color(ColorRole::onSurfaceVariant)));
    const QString tip = l10n::tr(locale(), revealed ? QStringLiteral("hide_password") : QStringLiteral("show_password"));
    _toggle->setToolTip(tip);
    _toggle->setText(tip);
}

bool PasswordField::eventFilter(QObject *watched, QEvent *event) {
    // Keep the field in view with room below it for the strength bar while typing.
    if (watched == _field && event->type() == QEvent::FocusIn) {
        for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(ancestor)) {
                // Only the nearest scroll area is moved. The vertical margin is 110 pixels when a
                // strength bar sits below the field, otherwise 20.
                scroll->ensureWidgetVisible(_field, 0, _strength ? 110 : 20);
                break;
            }
        }
    }
    // The event is only observed: the base filter returns false, so the field still receives its
    // focus.
    return QWidget::eventFilter(watched, event);
}
