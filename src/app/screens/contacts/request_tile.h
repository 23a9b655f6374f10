#pragma once

#include "api/user_info.h"

#include <QFrame>
#include <QList>

#include <functional>
#include <optional>

class PersonRow;
class QGridLayout;

// The card of one contact request: the person's row and its buttons, beside
// the row when the card is 560 px wide or more, under it otherwise. While
// the card takes part in a selection it shows the tick and no buttons.
class RequestTile : public QFrame {
    Q_OBJECT
public:
    static constexpr int wideFrom = 560;

    struct Spec {
        UserInfo user;
        QString line;
        std::optional<bool> selected;
        std::function<void()> onTap;
        std::function<void()> onHold;
        std::function<void()> onAvatarTap;
        QList<QWidget *> buttons;
    };
    explicit RequestTile(Spec spec, QWidget *parent = nullptr);

    bool buttonsBeside() const { return _beside; }
    PersonRow *row() const { return _row; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place(bool beside);

    QGridLayout *_grid;
    PersonRow *_row;
    QWidget *_buttons = nullptr;
    bool _beside = false;
};
