#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <functional>

class QWidget;

namespace toolkit {
class Theme;
}

namespace seasonal {

// The path of a winter picture, under the application's assets, for the
// theme: "assets/winter/night_<name>.webp" in a dark theme, "dawn_" in a light one.
QString winterAsset(const QString &name, bool dark);

// The landscape picture for an area: "wide" when wider than 0.75 times its
// height (the height with the on-screen keyboard's inset added back), else "phone".
QString landscapeName(QSizeF area, double bottomInset = 0);

// Whether the winter look is on for a widget: the season of the installed
// application state, false without one.
bool winterOn(const QWidget *place);

// Calls `rebuild` with the new value whenever the application state notifies
// and the winter look changed; other notifications do nothing.
class WinterWatch : public QObject {
    Q_OBJECT
public:
    WinterWatch(QWidget *place, std::function<void(bool)> rebuild);

    bool on() const { return _on; }

private:
    void _check();

    QWidget *_place;
    std::function<void(bool)> _rebuild;
    bool _on;
};

// The colour of the icons and titles over the winter header.
QColor winterForeground(bool dark);

// The pill of a winter chip around its label: the page colour, slightly
// see-through, with round corners and a little room around the label.
struct WinterChipPlate {
    QColor color;
    qreal radius = 12;
    QMargins margins{10, 3, 10, 3};
};
WinterChipPlate winterChipPlate(const toolkit::Theme &theme);

// The large titles of the shell's tabs: 32, extra bold, tracking -0.4, line
// height 1.2; white or deep blue over the winter header, else on-surface.
struct SectionTitleStyle {
    QFont font;
    QColor color;
    double lineHeight = 1.2;
};
SectionTitleStyle sectionTitleStyle(bool winter);

} // namespace seasonal
