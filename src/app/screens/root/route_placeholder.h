#pragma once

#include <QWidget>

// The page of a route whose screen is not built yet: its title, centred.
class RoutePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit RoutePlaceholder(const QString &title, QWidget *parent = nullptr);
};
