#pragma once

#include <QAbstractButton>
#include <QWidget>

// The small parts of the profile page.

// A dot (green when online, else grey) and the presence text.
class PresenceLine : public QWidget {
    Q_OBJECT
public:
    PresenceLine(bool online, const QString &text, QWidget *parent = nullptr);
};

// The verification state in a pill-shaped tap area: verified in the
// encryption green, not verified in amber. A tap opens the verification.
class VerifiedLine : public QAbstractButton {
    Q_OBJECT
public:
    VerifiedLine(bool verified, const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _verified;
};

// The non-interactive chip of a contact request waiting for an answer.
class RequestSentChip : public QWidget {
    Q_OBJECT
public:
    explicit RequestSentChip(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};

// One of the header's action buttons: an outlined box with the icon above a
// one-line label; dimmed and inert when disabled.
class ProfileActionButton : public QAbstractButton {
    Q_OBJECT
public:
    ProfileActionButton(const QString &icon, const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {110, 76}; }
    QSize minimumSizeHint() const override { return {64, 76}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
};

struct Conversation;

// A row of the common groups: the group's avatar, its title over the member
// count, and a chevron.
class CommonGroupRow : public QAbstractButton {
    Q_OBJECT
public:
    CommonGroupRow(const Conversation &group, qint64 myId, const QString &members, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// An action row of text alone, in medium weight: the error colour when
// destructive, else the primary colour.
class ProfileTextAction : public QAbstractButton {
    Q_OBJECT
public:
    ProfileTextAction(const QString &title, bool destructive, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _destructive;
};
