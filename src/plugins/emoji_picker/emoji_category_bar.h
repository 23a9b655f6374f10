#pragma once

#include "platform/emoji_picker.h"

#include <QList>
#include <QWidget>

class QAbstractButton;

// The picker's row of tabs, one icon per category, with an indicator under
// the current one that slides to a newly chosen tab.
class EmojiCategoryBar : public QWidget {
    Q_OBJECT
public:
    EmojiCategoryBar(const EmojiPickerConfig &config, QWidget *parent = nullptr);

    EmojiCategory current() const { return _current; }
    void setCurrent(EmojiCategory category);

Q_SIGNALS:
    void currentChanged(EmojiCategory category);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF indicatorUnder(EmojiCategory category) const;
    void restyle();

    const EmojiPickerConfig _config;
    QList<QAbstractButton *> _tabs;
    EmojiCategory _current;
    QRectF _indicator;
};

// The key of a category in control names ("smileys").
QString emojiCategoryKey(EmojiCategory category);
