#pragma once

#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class KitButton;
class QLabel;
class QLineEdit;

// The pieces the sign-in, sign-up and terms screens build their forms from.

// A small spinning ring (18 by 18, stroke 2) in the given colour; a still arc
// when motion is reduced.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(const QColor &color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    qreal _angle = 0;
    QPointer<QVariantAnimation> _spin;
};

// A filled (or outlined) full-width button that, while busy, is disabled and
// shows the progress ring in place of its label.
class BusyButton : public QWidget {
    Q_OBJECT
public:
    BusyButton(const QString &text, const QString &key, bool outlined = false, QWidget *parent = nullptr);

    KitButton *button() const { return _button; }
    void setBusy(bool busy, bool enabled);

Q_SIGNALS:
    void clicked();

private:
    KitButton *_button;
    ProgressRing *_ring;
    QString _text;
};

// A vertically scrolling column at most `maxWidth` wide, centred in the
// window whether or not the scroll bar shows: with room to spare the bar's
// width is kept free on the left too, else the column's right margin makes
// way for it.
class CentredScroll : public QScrollArea {
    Q_OBJECT
public:
    CentredScroll(QWidget *column, int maxWidth, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void balance();

    QWidget *_column;
    int _maxWidth;
    QMargins _margins;
};

// A labelled one-line text field with an optional help text and error line.
class LabelledField : public QWidget {
    Q_OBJECT
public:
    LabelledField(QLineEdit *field, const QString &label, const QString &help = {}, QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    // Shows the error (hides it when empty) in the error colour, up to `lines` lines.
    void setError(const QString &error);

private:
    QLineEdit *_field;
    QLabel *_error;
};

// Shows `value` in the field and writes every change back to it; `changed`
// runs after each change. The value must outlive the field.
QLineEdit *bindText(QLineEdit *field, QString &value, std::function<void(const QString &)> changed = {});
// A text field styled like the others, with its control key.
QLineEdit *makeTextField(const QString &key);
// Shows a small view inside the field, at its end.
void atFieldEnd(QLineEdit *field, QWidget *view);
// A digits-only field for a 6-digit code, without a character counter.
QLineEdit *makeSixDigitField(const QString &key);
// A text button with its control key.
KitButton *makeLinkButton(const QString &text, const QString &key);
// The error line of a form, in the error colour; hidden when the text is empty.
QLabel *makeFormError(const QString &text);
// Plain centred muted text.
QLabel *makeMutedText(const QString &text, bool small = false);
// The row naming a proved address, with the verified icon in the encryption colour.
QWidget *emailConfirmedRow(const QString &language, const QString &email);
