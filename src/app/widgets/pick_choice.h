#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;

// One row of a choice sheet.
struct ChoiceRow {
    QString key;    // the row's control key
    QString label;
    QString icon;   // none when empty
    bool selected = false;
};

// Shows a bottom sheet of choices under a title (and a quieter note); ends
// with the index of the tapped row, or none when the sheet is dismissed.
QCoro::Task<std::optional<int>> pickChoiceIndex(QWidget *context, QList<ChoiceRow> rows, QString title, QString note = {});

// The choice sheet over options of any type: the current option is marked.
template <typename T>
QCoro::Task<std::optional<T>> pickChoice(QWidget *context, QList<T> options, T current,
                                         std::function<QString(const T &)> keyOf,
                                         std::function<QString(const T &)> labelOf, QString title,
                                         std::function<QString(const T &)> iconOf = {}, QString note = {}) {
    QList<ChoiceRow> rows;
    for (const T &option : options)
        rows.append(ChoiceRow{keyOf(option), labelOf(option), iconOf ? iconOf(option) : QString(), option == current});
    const std::optional<int> index = co_await pickChoiceIndex(context, rows, title, note);
    if (!index)
        co_return std::nullopt;
    co_return options.at(*index);
}

// A settings row that shows a value and opens a choice when tapped: the icon,
// the title, then the value (at most 42 % of the row, two lines) and a chevron.
// A button to screen readers, with the value as its description.
class ChoiceTile : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        QString icon;
        QString title;
        QString value;
        bool enabled = true;
        QMargins padding{16, 12, 16, 12};
        std::function<void()> onTap;
    };
    explicit ChoiceTile(Options options, QWidget *parent = nullptr);

    void setValue(const QString &value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Options _options;
    ElidedLabel *_value;
};
