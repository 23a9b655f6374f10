#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;

// A row of tabs with labels, the selected one underlined; a tab may carry a
// count badge after its label. Each reads as a page tab to a screen reader.
class SectionTabs : public QWidget {
    Q_OBJECT
public:
    SectionTabs(const QStringList &labels, std::function<void(int)> onSelect, QWidget *parent = nullptr);

    void setCurrent(int index);
    int current() const { return _current; }
    void setCount(int index, int count);
    QAbstractButton *tab(int index) const { return _tabs.at(index); }

private:
    QList<QAbstractButton *> _tabs;
    int _current = 0;
};
