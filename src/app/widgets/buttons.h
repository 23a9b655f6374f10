#pragma once

#include <QAbstractButton>
#include <QColor>

class QToolButton;

// The buttons of the dialogs and pages, painted from the current theme.
class KitButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { filled, outlined, text };

    KitButton(const QString &text, Style style, QWidget *parent = nullptr);

    // The fill of a filled button (the text of a text button); the primary colour when invalid.
    void setAccent(const QColor &color, const QColor &onColor = Qt::white);
    // The border of an outlined button; the outline colour when invalid.
    void setBorder(const QColor &color);
    // A small icon after the text.
    void setTrailingIcon(const QString &name);
    // An icon before the text, `size` pixels square.
    void setLeadingIcon(const QString &name, int size = 20);
    const QString &leadingIcon() const { return _leadingIcon; }

    QSize sizeHint() const override;
    // Narrower than its text: the text is then cut with an ellipsis.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // What the icons leave of the width for the text.
    int iconRoom() const;

    Style _style;
    QColor _accent;
    QColor _onAccent;
    QColor _border;
    QString _trailingIcon;
    QString _leadingIcon;
    int _leadingSize = 20;
    bool _hovered = false;
};

// Widgets that act together as one button: it paints only a tint while
// hovered, focused or pressed; its children are its look and its accessible
// name is given by its owner.
class TapArea : public QAbstractButton {
    Q_OBJECT
public:
    explicit TapArea(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The arrow at the start of a page's bar that leaves the page; the label is
// its tooltip and what a screen reader calls it.
QToolButton *makeBackArrow(const QString &label, QWidget *parent = nullptr);
