#pragma once

#include <QAccessibleWidget>

class QAbstractScrollArea;

namespace toolkit {

// What a screen reader sees of a scroll area: its viewport, then the
// containers of its bars while they show, then its corner widget while it
// shows. A reader counts the children and asks for each by index in later
// calls, when a bar may have gone: an index past the end is nothing here
// (Qt's own reading of a scroll area reads beyond its list of children then).
class ScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea *area);

    bool isValid() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    QAbstractScrollArea *area() const;
    QWidgetList parts() const;
};

} // namespace toolkit
