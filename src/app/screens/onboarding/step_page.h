#pragma once

#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
namespace toolkit {
class Theme;
}

// The bar of a step page, 5 high with rounded ends: a fraction, or a running
// segment while the value is none.
class StepProgress : public QWidget {
    Q_OBJECT
public:
    explicit StepProgress(std::optional<qreal> value, QWidget *parent = nullptr);

    std::optional<qreal> value() const { return _value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<qreal> _value;
    qreal _phase = 0;
    QPointer<QVariantAnimation> _run;
};

// What one step of a new account's flow shows.
struct StepSpec {
    QString language;
    int number = 1;
    int total = 1;
    QString icon;
    QString title;  // translated
    QString lead;   // translated
    QList<QWidget *> body;
    QList<QWidget *> actions;
    std::function<void()> onBack;  // none: no back button
    QWidget *trailing = nullptr;
    bool busy = false;
    // A view of the body to scroll into sight once shown (a new error line).
    QWidget *reveal = nullptr;
};

// The frame of a step: "step n of total" between a back slot and a trailing
// slot, the progress bar, then the icon badge, title, lead and body in a
// scrolling area and the actions below it; every band at most 440 wide.
class StepPage : public QWidget {
    Q_OBJECT
public:
    explicit StepPage(StepSpec spec, QWidget *parent = nullptr);

    int number() const { return _number; }
    QScrollArea *scrollArea() const { return _scroll; }
    StepProgress *progress() const { return _progress; }
    QWidget *reveal() const { return _reveal; }

private:
    int _number;
    QPointer<QWidget> _reveal;
    QScrollArea *_scroll;
    StepProgress *_progress;
};

// The warning colour of step notices: #F0B35A in a dark theme, #8F5400 in a light one.
QColor stepWarningColor(const toolkit::Theme &theme);

// A notice row inside a step: an information icon in the warning colour and the wrapping text.
class StepNote : public QWidget {
    Q_OBJECT
public:
    explicit StepNote(const QString &text, QWidget *parent = nullptr);
};
