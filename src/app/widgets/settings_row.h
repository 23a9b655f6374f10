#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QString>

#include <functional>
#include <optional>

// A right-pointing chevron: muted when enabled, in the disabled colour otherwise.
class SettingsChevron : public QLabel {
    Q_OBJECT
public:
    explicit SettingsChevron(bool enabled = true, QWidget *parent = nullptr);
};

// One row of a settings card: an icon (or a leading view), the title with an optional subtitle
// below it, and at the end an optional trailing view and chevron (4 apart).
// A danger row shows icon and title in the error colour; a selected row is
// tinted with the primary colour. The row runs its tap callback when clicked
// or activated from the keyboard; without one it is inert.
class SettingsRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        QString icon;
        std::optional<QColor> iconColor;
        QWidget *leading = nullptr;  // a view at the start in place of the icon
        QString title;
        bool largeTitle = false;
        QString subtitle;
        QWidget *below = nullptr;  // a view under the subtitle
        QWidget *trailing = nullptr;
        bool danger = false;
        bool chevron = false;
        bool selected = false;
        std::function<void()> onTap;
    };
    explicit SettingsRow(Options options, QWidget *parent = nullptr);

    bool selected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool _selected;
    bool _tappable;
};
