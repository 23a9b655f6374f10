#pragma once

#include "widgets/buttons.h"

class QLabel;

// A row that is one of a group of choices (a radio mark) or a choice of its
// own (a check box): the mark, then the title with an optional muted subtitle.
// It toggles when clicked or activated from the keyboard, and reads as a
// radio button or a check box to a screen reader.
class ReportChoiceRow : public TapArea {
    Q_OBJECT
public:
    enum class Mark { radio, check };

    ReportChoiceRow(Mark mark, const QString &title, const QString &subtitle = {}, QWidget *parent = nullptr);

private:
    void drawMark();

    Mark _mark;
    QLabel *_markView;
};
