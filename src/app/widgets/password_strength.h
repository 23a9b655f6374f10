#pragma once

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class ElidedLabel;

// Four segments and the level's label under a password field, rebuilt at
// every change of its text; nothing while the text is empty.
class PasswordStrengthBar : public QWidget {
    Q_OBJECT
public:
    explicit PasswordStrengthBar(QLineEdit *controller, QWidget *parent = nullptr);

    int level() const { return _level; }
    QString label() const;
    QColor levelColor() const;
    int filledSegments() const { return std::max(1, _level); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed(const QString &text);

    int _level = 0;
    QColor _shown;
    QPointer<QVariantAnimation> _fade;
};

// A one-line password field hidden behind "•" until revealed, with the show /
// hide toggle, its helper text and, when asked, the strength bar.
class PasswordField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString helper;
        bool enabled = true;
        std::function<void()> onSubmit;
        bool strength = false;
    };
    explicit PasswordField(Options options, QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    bool revealed() const;
    void setRevealed(bool revealed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *_field;
    QAction *_toggle;
    bool _strength;
};
