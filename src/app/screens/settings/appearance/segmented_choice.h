#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

// A segmented control across the full width: one segment per choice, each
// label on one line and cut with an ellipsis; exactly one is selected (it
// shows no check mark). Choosing another segment calls `choose` with its
// index; choosing the selected one again does nothing.
class SegmentedChoice : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QString key;    // the segment's control key
        QString label;
    };
    SegmentedChoice(const QList<Segment> &segments, int selected, std::function<void(int)> choose,
                    QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
