#pragma once

#include <QWidget>

#include <functional>

// The page of a route whose screen is not built yet: a bar with the way back
// (when there is one) and its title.
class RoutePlaceholder : public QWidget {
    Q_OBJECT
public:
    RoutePlaceholder(const QString &title, std::function<void()> back, QWidget *parent = nullptr);
};
