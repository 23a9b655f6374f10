/*
 * Wraps a one-line and a multi-line text input in a column with a caption above and a live
 * character counter below. The line edit enforces its own maximum length; the text area has no
 * such setting, so its text is cut after a change. On a change the counter is brought up to date
 * before edited() goes out, so a listener finds text and counter in step. The multi-line field
 * also fits its height to the wrapped lines, again after a theme or width change.
 */
#include "screens/groups/group_fields.h"

#include "screens/groups/group_rules.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Lengths are counted in UTF-16 units, the unit the limits are checked in, so an emoji outside the
// basic plane adds 2.
QString countText(qsizetype length, int limit) { return QStringLiteral("%1/%2").arg(length).arg(limit); }

// Caption above, field, counter at the end below.
QVBoxLayout *fieldColumn(QWidget *owner, const QString &label, QWidget *field, QLabel *counter) {
    // The field and the counter come in without a parent; adding them to this layout makes the
    // owner their parent, and they are deleted with it.
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel *caption = plainTextLabel(label, TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    caption->setBuddy(field);
    field->setAccessibleName(label);
    layout->addWidget(caption);
    layout->addWidget(field);
    counter->setAlignment(Qt::AlignRight);
    // The counter is read with the field's description, not as a text of its own.
    counter->setAccessibleName(QString());
    layout->addWidget(counter);
    return layout;
}

// Styles the area now and again on a theme change. The field is the context of the connection, so
// the connection ends with it.
void styleTextArea(QPlainTextEdit *field) {
    const auto apply = [field] {
        const Theme &theme = Theme::current();
        field->setFont(theme.font(TextStyle::bodyLarge));
        // Border and padding add up to 9 pixels in both states (1 + 8, focused 2 + 7), so the text
        // does not shift when the focus comes or goes.
        field->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 4px; padding: 8px;"
                                            " background: transparent; selection-background-color: %2; }"
                                            "QPlainTextEdit:focus { border: 2px solid %2; padding: 7px; }")
                                 .arg(theme.color(ColorRole::outline).name(), theme.color(ColorRole::primary).name()));
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, theme.color(ColorRole::onSurface));
        field->setPalette(palette);
    };
    apply();
    QObject::connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, field, apply);
}

}  // namespace

GroupNameField::GroupNameField(const QString &label, const QString &text, const QString &key, QWidget *parent)
    : QWidget(parent), _field(new QLineEdit), _counter(plainTextLabel({}, TextStyle::bodySmall, ColorRole::onSurfaceVariant)) {
    _field->setObjectName(key);
    styleTextField(_field);
    _field->setMaxLength(kGroupNameMax);
    _field->setText(text);
    fieldColumn(this, label, _field, _counter);
    // The same text goes to the counter and to the field's accessible description, which is how a
    // screen reader gets the count.
    const auto count = [this] {
        _counter->setText(countText(_field->text().size(), kGroupNameMax));
        _field->setAccessibleDescription(_counter->text());
    };
    count();
    connect(_field, &QLineEdit::textChanged, this, [this, count](const QString &now) {
        count();
        Q_EMIT edited(now);
    });
}

QString GroupNameField::text() const { return _field->text(); }

GroupDescriptionField::GroupDescriptionField(const QString &label, const QString &text, const QString &key, int minLines,
                                             int maxLines, QWidget *parent)
    : QWidget(parent), _field(new QPlainTextEdit), _counter(plainTextLabel({}, TextStyle::bodySmall, ColorRole::onSurfaceVariant)),
      _minLines(minLines), _maxLines(maxLines) {
    _field->setObjectName(key);
    styleTextArea(_field);
    _field->setTabChangesFocus(true);
    // The handler that enforces the limit is connected further down, so the initial text is cut
    // here, and edited() is not emitted for it.
    _field->setPlainText(text.left(kGroupDescriptionMax));
    _field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fieldColumn(this, label, _field, _counter);
    const auto count = [this] {
        _counter->setText(countText(_field->toPlainText().size(), kGroupDescriptionMax));
        _field->setAccessibleDescription(_counter->text());
    };
    count();
    fitHeight();
    connect(_field, &QPlainTextEdit::textChanged, this, [this, count] {
        // Cutting comes first: the count, the height and the emitted text must all describe what
        // is left.
        keepWithinLimit();
        count();
        fitHeight();
        Q_EMIT edited(_field->toPlainText());
    });
    // A theme change can bring another font. styleTextArea() connected to the signal earlier, so
    // the new font is already set when the height is measured.
    connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, this, [this] { fitHeight(); });
    // The lines change with the width too.
    connect(_field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
}

QString GroupDescriptionField::text() const { return _field->toPlainText(); }

void GroupDescriptionField::keepWithinLimit() {
    const QString now = _field->toPlainText();
    if (now.size() <= kGroupDescriptionMax)
        return;
    // Cut at the limit, never inside a surrogate pair, and keep the cursor at the end of the input.
    qsizetype end = kGroupDescriptionMax;
    // With a limit of 500 and a pair at positions 499 and 500, the end moves to 499 and the whole
    // pair goes.
    if (now.at(end - 1).isHighSurrogate())
        --end;
    // Setting the text would emit textChanged and enter the handler again from within itself.
    const QSignalBlocker quiet(_field);
    _field->setPlainText(now.left(end));
    _field->moveCursor(QTextCursor::End);
}

void GroupDescriptionField::fitHeight() {
    const QFontMetrics metrics(_field->font());
    int lines = 0;
    // Counts lines as wrapped on screen, not paragraphs. A block that is not laid out yet counts
    // as one line.
    for (QTextBlock block = _field->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // The scroll bar shows only once the text is longer than the field may grow.
    _field->setVerticalScrollBarPolicy(lines > _maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Needs _minLines to be no greater than _maxLines, as std::clamp does.
    lines = std::clamp(lines, _minLines, _maxLines);
    // Document margin, 8 of padding and 2 of border, top and bottom. With a margin of 4 this is 8
    // + 16 + 4 = 28, so three lines of 20 pixels give a height of 60 + 28 + 2 = 90.
    const int chrome = 2 * static_cast<int>(_field->document()->documentMargin()) + 2 * 8 + 2 * 2;
    _field->setFixedHeight(lines * metrics.lineSpacing() + chrome + 2);
}
