#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace seasonal {

class WinterWatch;

// What a list shows when it holds nothing: the text, or with a title a
// column of an icon disc (outside the season), the title and the text, and
// the button below when there is one. In the season a winter vignette stands
// above it (the list that holds it scrolls both). It follows the season by itself.
class WinterEmpty : public QWidget {
    Q_OBJECT
public:
    static constexpr int vignetteSize = 220;

    // The icon is a name of the icon set, empty for none; the button is taken over.
    WinterEmpty(QString text, QString title = {}, QString icon = {}, QWidget *button = nullptr,
                QWidget *parent = nullptr);

    bool winter() const;

private:
    void _build(bool winter);

    QString _text;
    QString _title;
    QString _icon;
    QPointer<QWidget> _button;
    QVBoxLayout *_column;
    QPointer<QWidget> _shown;
    WinterWatch *_watch;
};

} // namespace seasonal
