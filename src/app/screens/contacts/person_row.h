#pragma once

#include "api/user_info.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <optional>

class QHBoxLayout;
class QTimer;

// One person in the contacts lists: an optional selection tick (first or
// last), the avatar, the name with its badge over a line of small text, and controls at the end.
// It reads as a button named by the name and the line: clicking or pressing
// it runs its tap action; holding it, a right click or the menu key runs its
// hold action.
class PersonRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Spec {
        UserInfo user;
        QString line;
        QString nameSuffix;  // shown after the name, before the badge
        std::optional<bool> selected;  // none: not selecting
        bool tickAtEnd = false;        // the tick after the texts, not before the avatar
        bool onlineMark = false;
        bool highlighted = false;
        std::function<void()> onTap;
        std::function<void()> onHold;
        std::function<void()> onAvatarTap;  // a tap on the avatar alone (the profile)
    };
    explicit PersonRow(Spec spec, QWidget *parent = nullptr);

    // Controls at the end of the row, in order.
    void addTrailing(QWidget *control);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // A tick changed from outside a click (a screen reader's toggle) taps the row too.
    void checkStateSet() override;

private:
    void hold();

    Spec _spec;
    QHBoxLayout *_row;
    QTimer *_holdTimer;
    bool _held = false;
    bool _built = false;
    bool _hovered = false;
};

// The centred note of an empty list ("no_results", "no_requests").
class QLabel;
QLabel *listNote(const QString &text, int margin = 24);

// A section title of the lists: small title style in the given colour.
QLabel *contactsSectionTitle(const QString &text, bool danger = false);
