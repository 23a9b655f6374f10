#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

class QPainterPath;

// How a settings card lays out and draws its children.
struct SettingsCardOptions {
    qreal dividerIndent = 56;
    bool dividers = true;
    int padding = 0;
    std::optional<QColor> color;  // the settings card colour when none
};

// A rounded card (radius 16, no shadow) with a margin of 12 on the left, the
// right and below. Its children stand one below another at full width, with
// a thin divider between consecutive ones, indented from the start. A card
// without children is hidden and takes no space, so pages may pass filtered
// lists as they are.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    using Options = SettingsCardOptions;
    explicit SettingsCard(const QList<QWidget *> &children, Options options = {}, QWidget *parent = nullptr);

    static constexpr int kMargin = 12;
    static constexpr qreal kRadius = 16;

    // The card's rounded shape in the coordinates of `widget`, a widget inside
    // it, for painting clipped to the card; the widget's own rectangle when it
    // lies in no card.
    static QPainterPath clipFor(const QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF surface() const;

    Options _options;
    QList<QWidget *> _children;
};
