#pragma once

#include "widgets/settings_card.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

// The small parts of settings pages around their cards. Texts come in translated.

// A section title above a card, lined up with the card's content; a heading
// for screen readers.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const QString &title, QWidget *parent = nullptr);
};

// A footnote below a card, indented like a section title.
class SettingsNote : public QWidget {
    Q_OBJECT
public:
    explicit SettingsNote(const QString &text, QWidget *parent = nullptr);
};

// A centred page header: the icon in a tinted disc, the title when given, and
// the text (at most 460 wide) in a muted colour.
class SettingsHeader : public QWidget {
    Q_OBJECT
public:
    SettingsHeader(const QString &icon, std::optional<QColor> color, const QString &title, const QString &text,
                   QWidget *parent = nullptr);
};

// An intro card: one line of the icon and the text beside it, both at the top.
class SettingsIntro : public SettingsCard {
    Q_OBJECT
public:
    SettingsIntro(const QString &text, const QString &icon, QWidget *parent = nullptr);
};

// A titled block around a custom control inside a card: the icon, the title
// and an optional value on one line, the control below at full width.
class SettingsBlock : public QWidget {
    Q_OBJECT
public:
    SettingsBlock(const QString &icon, const QString &title, const QString &value, QWidget *child,
                  QWidget *parent = nullptr);
    // Shows another value (none when empty).
    void setValue(const QString &value);

private:
    QLabel *_value;
};

// A button at full width with the side and bottom margins of a card.
class SettingsButton : public QWidget {
    Q_OBJECT
public:
    explicit SettingsButton(QWidget *button, QWidget *parent = nullptr);
};
