#pragma once

#include <QByteArray>
#include <QWidget>

#include <functional>

// The round group picture of the group pages (radius 48), centred: the given
// photo bytes when there are some, else the fallback view; with a change
// action, a small filled camera button over its lower right edge runs it.
class GroupPhotoButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 48;

    GroupPhotoButton(const QByteArray &bytes, QWidget *fallback, std::function<void()> change,
                     const QString &changeLabel, QWidget *parent = nullptr);
};
