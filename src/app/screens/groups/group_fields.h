#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The name and description fields of the group pages: a caption, the field
// and a character counter ("12/100") under it at the end. Sentences start
// capitalised where the input method offers it.
class GroupNameField : public QWidget {
    Q_OBJECT
public:
    GroupNameField(const QString &label, const QString &text, const QString &key, QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    QString text() const;

Q_SIGNALS:
    void edited(const QString &text);

private:
    QLineEdit *_field;
    QLabel *_counter;
};

// The description: `minLines` to `maxLines` lines high, at most 500 characters
// (longer input is cut at the limit).
class GroupDescriptionField : public QWidget {
    Q_OBJECT
public:
    GroupDescriptionField(const QString &label, const QString &text, const QString &key, int minLines, int maxLines,
                          QWidget *parent = nullptr);

    QPlainTextEdit *field() const { return _field; }
    QString text() const;

Q_SIGNALS:
    void edited(const QString &text);

private:
    void keepWithinLimit();
    void fitHeight();

    QPlainTextEdit *_field;
    QLabel *_counter;
    int _minLines;
    int _maxLines;
};
