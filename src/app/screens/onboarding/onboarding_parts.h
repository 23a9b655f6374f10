#pragma once

#include "widgets/buttons.h"

#include <QString>
#include <QWidget>

// The surfaces of the onboarding steps: a card (surface-container fill) or a
// bordered box, both with corners of radius 16 and a 1-pixel outline-variant border.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    enum class Look { card, bordered };
    explicit RoundedBox(Look look, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look _look;
};

// The recovery key as the user copies it down: centred, selectable,
// monospaced semi-bold 18 pt with lines one and a half high, in a bordered box.
QWidget *recoveryKeyBox(const QString &key);

// A progress ring in the middle of the space, for a step that is not ready to show.
QWidget *centredProgress(const QString &key);

// A button of a step with its control key.
KitButton *stepButton(const QString &text, KitButton::Style style, const QString &key, bool enabled = true);
