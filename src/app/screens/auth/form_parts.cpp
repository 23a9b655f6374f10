/*
 * Makes the shared pieces of the sign-in forms: fields, buttons, error lines and the scrolling
 * column. The functions return widgets without a parent, so the caller has to place them in a
 * layout or otherwise own them. Text typed into a field lives in a string of the caller's that
 * `bindText` keeps in step, which lets a screen throw its widgets away and build them again. The
 * widget classes hold only what they need to switch their look, such as the label hidden while
 * busy.
 */
#include "screens/auth/form_parts.h"

#include <QCoreApplication>

#include "l10n/l10n.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

ProgressRing::ProgressRing(const QColor &color, QWidget *parent) : QWidget(parent), _color(color) {
    setFixedSize(18, 18);
    // The ring lies on top of a button and must not take the clicks meant for it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without the animation `_spin` stays null and `_angle` stays 0, so the arc is drawn in one
    // fixed position.
    if (toolkit::motion::reduced())
        return;
    _spin = new QVariantAnimation(this);
    _spin->setStartValue(0.0);
    _spin->setEndValue(360.0);
    _spin->setDuration(1000);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _angle = value.toReal();
        update();
    });
    _spin->start();
}

void ProgressRing::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_color, 2, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree and positive ones run counter-clockwise, so the minus
    // makes the ring turn clockwise: at 90 degrees the arc starts at -1440. It spans 270 degrees
    // and leaves a quarter open. The inset of 1 is half the pen's width and keeps the stroke
    // inside the widget.
    painter.drawArc(QRectF(rect()).adjusted(1, 1, -1, -1), int(-_angle * 16), 270 * 16);
}

BusyButton::BusyButton(const QString &text, const QString &key, bool outlined, QWidget *parent)
    : QWidget(parent), _button(new KitButton(text, outlined ? KitButton::Style::text : KitButton::Style::filled)),
      _ring(nullptr), _text(text) {
    const Theme &theme = Theme::current();
    _button->setObjectName(key);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_button);
    _ring = new ProgressRing(outlined ? theme.color(ColorRole::primary) : theme.color(ColorRole::onSurface));
    // The ring gets a layout inside the button itself, so it stays centred there at any width.
    auto *ringLayout = new QHBoxLayout(_button);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    ringLayout->addWidget(_ring, 0, Qt::AlignCenter);
    _ring->hide();
    connect(_button, &QAbstractButton::clicked, this, &BusyButton::clicked);
}

// Busy wins over `enabled`: with both true the button is still disabled, and so sends no click.
// The label is emptied for the time and comes back from `_text`.
void BusyButton::setBusy(bool busy, bool enabled) {
    _button->setText(busy ? QString() : _text);
    _button->setEnabled(enabled && !busy);
    _ring->setVisible(busy);
}

// The column's margins are remembered as they are now, so the caller has to set them before;
// `balance` works from this copy and never from margins it has already reduced.
CentredScroll::CentredScroll(QWidget *column, int maxWidth, QWidget *parent)
    : QScrollArea(parent), _column(column), _maxWidth(maxWidth), _margins(column->contentsMargins()) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(new PageBody(column, maxWidth));
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->installEventFilter(this);
}

bool CentredScroll::eventFilter(QObject *watched, QEvent *event) {
    if (watched == verticalScrollBar() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        balance();
    // `QScrollArea` watches its own contents through this same function, so the events are passed
    // on and not swallowed.
    return QScrollArea::eventFilter(watched, event);
}

void CentredScroll::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    balance();
}

// Take a bar of 14 and a column of at most 440. From a width of 440 + 2 * 14 = 468 on, 14 are kept
// free on the left. At 450 nothing is, and a right margin of 24 shrinks to 10, while one of 8
// stops at 0. With the bar hidden its width counts as 0 and the column gets its first margins
// back.
void CentredScroll::balance() {
    const int bar = verticalScrollBar()->isVisibleTo(this) ? verticalScrollBar()->sizeHint().width() : 0;
    const bool room = width() >= _maxWidth + 2 * bar;
    setViewportMargins(room ? bar : 0, 0, 0, 0);
    QMargins margins = _margins;
    if (!room)
        margins.setRight(std::max(0, margins.right() - bar));
    // Stops here when nothing changed, so that the layout request below does not lead to another
    // round each time.
    if (_column->contentsMargins() == margins)
        return;
    _column->setContentsMargins(margins);
    // The column's height follows its new width: the area asks again.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

LabelledField::LabelledField(QLineEdit *field, const QString &label, const QString &help, QWidget *parent)
    : QWidget(parent), _field(field), _error(makeFormError({})) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *caption = plainTextLabel(label, TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    // Lets a shortcut in the caption move the focus to the field.
    caption->setBuddy(field);
    layout->addWidget(caption);
    field->setAccessibleName(label);
    layout->addWidget(field);
    if (!help.isEmpty())
        layout->addWidget(plainTextLabel(help, TextStyle::bodySmall, ColorRole::onSurfaceVariant));
    layout->addWidget(_error);
}

void LabelledField::setError(const QString &error) {
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
}

// The first text is set before the connection is made, so filling a rebuilt field does not run
// `changed`. Later the value is written first, and `changed` already finds the new text in it.
QLineEdit *bindText(QLineEdit *field, QString &value, std::function<void(const QString &)> changed) {
    field->setText(value);
    QObject::connect(field, &QLineEdit::textChanged, field, [&value, changed](const QString &text) {
        if (text == value)
            return;
        value = text;
        if (changed)
            changed(text);
    });
    return field;
}

QLineEdit *makeTextField(const QString &key) {
    auto *field = new QLineEdit;
    field->setObjectName(key);
    styleTextField(field);
    return field;
}

// The layout sits on the line edit itself; the stretch pushes the view to the end, 12 short of the
// edge. It reserves no room in the text area.
void atFieldEnd(QLineEdit *field, QWidget *view) {
    auto *layout = new QHBoxLayout(field);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->addStretch(1);
    layout->addWidget(view, 0, Qt::AlignVCenter);
}

QLineEdit *makeSixDigitField(const QString &key) {
    QLineEdit *field = makeTextField(key);
    field->setMaxLength(6);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    // Zero digits are allowed on purpose of editing: a line edit sends `returnPressed` only for
    // text its validator accepts, so Enter works with an empty or partly filled field too, and the
    // form can report what is missing.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), field));
    return field;
}

KitButton *makeLinkButton(const QString &text, const QString &key) {
    auto *button = new KitButton(text, KitButton::Style::text);
    button->setObjectName(key);
    return button;
}

QLabel *makeFormError(const QString &text) {
    QLabel *line = plainTextLabel(text, TextStyle::bodyMedium, ColorRole::error);
    line->setObjectName(QStringLiteral("form-error"));
    // An empty line stays in the form but hidden, and so takes up no room.
    line->setVisible(!text.isEmpty());
    return line;
}

QLabel *makeMutedText(const QString &text, bool small) {
    QLabel *label = plainTextLabel(text, small ? TextStyle::bodySmall : TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// The row naming the proved address, with the verified icon in the encryption colour.
QWidget *emailConfirmedRow(const QString &language, const QString &email) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("email-confirmed"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *icon = new QLabel;
    icon->setPixmap(toolkit::icon(QStringLiteral("verified"), e2eeGreen(Theme::current()), 20).pixmap(20, 20));
    // Kept at the top, so the icon stays beside the first line if the text grows taller.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(plainTextLabel(l10n::trLang(language, QStringLiteral("signup_email_confirmed"), {{QStringLiteral("email"), email}}),
                                     TextStyle::bodyMedium, ColorRole::onSurface),
                      1);
    return row;
}

