#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

// How the choices of a device approval stand: one row of equal shares, one
// row at their natural widths, or one below the other in compact form.
enum class ApprovalLayout { equalRow, packedRow, stack };

// The width the choices may take in a window of that logical width.
qreal approvalRoom(int windowWidth);
// The layout of choices that need those widths in that room.
ApprovalLayout approvalLayoutFor(qreal room, const QList<qreal> &needed);

// One choice: a round badge with its icon and the label, in the accent
// colour, or dimmed and disabled without an action.
class ApprovalButton : public QAbstractButton {
    Q_OBJECT
public:
    ApprovalButton(const QString &icon, const QColor &accent, const QString &label, bool enabled);

    void setCompact(bool compact);
    bool compact() const { return _compact; }
    // The label's width on one line, plus room to breathe.
    qreal neededWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color() const;

    QString _icon;
    QColor _accent;
    bool _compact = false;
};

// The choices of a device approval: decline, later and, when offered,
// approve. A choice without an action shows disabled. The group takes the
// width it is given and lays its choices out by the window's width.
//
// Control keys: "approval-decline", "approval-later", "approval-approve".
class ApprovalButtons : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> decline;
        std::function<void()> later;
        std::function<void()> approve;
        bool approveOffered = false;
    };
    ApprovalButtons(const Actions &actions, const QString &language, QWidget *parent = nullptr);

    ApprovalLayout layoutNow() const { return _layout; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseLayout();
    void place();

    QList<ApprovalButton *> _buttons;
    ApprovalLayout _layout = ApprovalLayout::equalRow;
    QPointer<QWidget> _watched;
};
