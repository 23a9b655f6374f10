#pragma once

#include <QFrame>

#include <functional>

class QVBoxLayout;

// The card of the call page (switch to video, answer a video request, ring
// more members): a raised surface at most 400 wide with a title, a body, an
// optional middle part and its choices stacked at full width.
class CallCard : public QFrame {
    Q_OBJECT
public:
    enum class Choice { main, danger, plain };

    CallCard(const QString &title, const QString &body, QWidget *parent = nullptr);

    void addMiddle(QWidget *widget);
    // A choice with its control key; its action runs on a click.
    void addChoice(const QString &key, const QString &label, Choice kind, std::function<void()> action);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *_column;
    int _middleAt;
};
