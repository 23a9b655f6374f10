/*
 * Assembles the fixed pieces that surround or fill settings cards from themed labels, icons and
 * margins. The pieces share iconLabel() for decorative icons and kTextIndent for text that has to
 * line up with card rows. They lay themselves out once in their constructors; only SettingsBlock
 * keeps a label to change afterwards. Colours are read from the current theme during construction,
 * so a page has to build these parts anew to show another theme.
 */
#include "widgets/settings_parts.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Section titles and notes line up with the text of a card's rows.
constexpr int kTextIndent = SettingsCard::kMargin + 16;

// Renders the icon into a pixmap of the given colour and size. Screen readers skip it, as the text
// next to it carries the meaning.
QLabel *iconLabel(const QString &name, const QColor &colour, int size) {
    auto *label = new QLabel;
    label->setPixmap(toolkit::icon(name, colour, size).pixmap(size, size));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    toolkit::hideFromAccessibility(label);
    return label;
}

QColor primary() { return Theme::current().color(ColorRole::primary); }

// The header's icon inside a round disc of the icon's colour at 14 %.
class HeaderDisc : public QWidget {
public:
    HeaderDisc(const QString &icon, const QColor &colour) : _colour(colour) {
        setFixedSize(84, 84);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The icon is a child widget, so it is painted at full colour on top of the disc.
        layout->addWidget(iconLabel(icon, colour, 40), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Works on a copy: _colour itself keeps its own alpha.
        QColor fill = _colour;
        fill.setAlphaF(0.14F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor _colour;
};

// Icon and text are both aligned to the top, so the icon stays beside the first line when the text
// wraps. The text takes all the remaining width.
QWidget *introLine(const QString &text, const QString &icon) {
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(16);
    layout->addWidget(iconLabel(icon, primary(), 24), 0, Qt::AlignTop);
    layout->addWidget(plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onSurface), 1, Qt::AlignTop);
    return line;
}

} // namespace

SettingsSection::SettingsSection(const QString &title, QWidget *parent) : QWidget(parent) {
    // The type scale's label style has the size and weight of a small title.
    QLabel *label = plainTextLabel(title, TextStyle::labelLarge, ColorRole::onSurfaceVariant);
    toolkit::setAccessibleRole(label, QAccessible::Heading);
    auto *layout = new QVBoxLayout(this);
    // The indent is 12 + 16 = 28: the card's outer margin plus the inner margin of a SettingsRow,
    // so the title starts where a row's content does.
    layout->setContentsMargins(kTextIndent, 16, kTextIndent, 8);
    layout->addWidget(label);
}

SettingsNote::SettingsNote(const QString &text, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    // No gap on top, because the card above already ends with its own margin of 12.
    layout->setContentsMargins(kTextIndent, 0, kTextIndent, 12);
    layout->addWidget(plainTextLabel(text, TextStyle::bodySmall, ColorRole::onSurfaceVariant));
}

// Without a colour the disc and its icon use the theme's primary colour. An empty title leaves out
// the heading and its spacing, while the text label is added in either case.
SettingsHeader::SettingsHeader(const QString &icon, std::optional<QColor> color, const QString &title,
                               const QString &text, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(new HeaderDisc(icon, color.value_or(primary())), 0, Qt::AlignHCenter);
    if (!title.isEmpty()) {
        QLabel *heading = plainTextLabel(title, TextStyle::titleMedium, ColorRole::onSurface);
        QFont font = heading->font();
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        heading->setAlignment(Qt::AlignHCenter);
        layout->addWidget(heading);
    }
    QLabel *body = plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    body->setAlignment(Qt::AlignHCenter);
    // Limits the line length on wide pages, so the centred text stays readable.
    layout->addWidget(new PageBody(body, 460));
}

// The default options have dividers on, but a line is drawn only between two visible children, so
// this single one gets none.
SettingsIntro::SettingsIntro(const QString &text, const QString &icon, QWidget *parent)
    : SettingsCard({introLine(text, icon)}, {}, parent) {}

// The title stretches and pushes the value to the end of the line. The control passed as child
// must not be null; the layout makes it a child of the block.
SettingsBlock::SettingsBlock(const QString &icon, const QString &title, const QString &value, QWidget *child,
                             QWidget *parent)
    : QWidget(parent) {
    auto *line = new QHBoxLayout;
    line->setSpacing(16);
    line->addWidget(iconLabel(icon, primary(), 24));
    line->addWidget(plainTextLabel(title, TextStyle::bodyLarge, ColorRole::onSurface), 1);
    _value = plainTextLabel(value, TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    // Only hides, unlike setValue(): showing a label that has no parent yet would open it as a
    // window.
    if (value.isEmpty())
        _value->hide();
    line->addWidget(_value);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    layout->addLayout(line);
    layout->addWidget(child);
}

void SettingsBlock::setValue(const QString &value) {
    _value->setText(value);
    // A hidden label takes no space, so the title gets the full width when the value is empty.
    _value->setVisible(!value.isEmpty());
}

SettingsButton::SettingsButton(QWidget *button, QWidget *parent) : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(SettingsCard::kMargin, 0, SettingsCard::kMargin, SettingsCard::kMargin);
    layout->addWidget(button);
}
