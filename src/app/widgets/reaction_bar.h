#pragma once

#include <QAbstractButton>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// A pill-shaped row of quick reactions: one round button per emoji (filled
// when the user has chosen it), the add-reaction button that opens the full
// picker and, when given, a divider with the reply and more-actions buttons.
class ReactionBar : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(const QString &emoji)> onReact;
        std::function<void()> onMore;
        std::function<void()> onReply;        // optional
        std::function<void()> onMoreActions;  // optional
    };

    ReactionBar(QStringList reactions, QSet<QString> selected, Handlers handlers, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One emoji of a reaction bar: a 40 px circle with the emoji at 24 px, which
// grows to 1.3 times its size while the pointer rests on it.
class ReactionEmojiButton : public QAbstractButton {
    Q_OBJECT
public:
    ReactionEmojiButton(QString emoji, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);

    bool hovered() const { return _hovered; }
    qreal scale() const { return _scale; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool on);

    QString _emoji;
    bool _selected;
    bool _hovered = false;
    qreal _scale = 1.0;
};
