#pragma once

#include <QWidget>

class ChatSearch;
class QLabel;
class QLineEdit;
class QToolButton;

// The bar that replaces the header while searching: back arrow, field, hit
// counter, and the older and newer arrows (which leave the focus in the field).
class ChatSearchBar : public QWidget {
    Q_OBJECT
public:
    explicit ChatSearchBar(bool privateKeyboard, QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    // Shows the counter and arrows of the search.
    void show(const ChatSearch &search);
    using QWidget::show;

Q_SIGNALS:
    void closeRequested();
    void textEdited(const QString &text);
    void stepRequested(int delta);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *_field;
    QLabel *_counter;
    QToolButton *_older;
    QToolButton *_newer;
};
