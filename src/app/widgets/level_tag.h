#pragma once

#include <QWidget>

#include <optional>

// The pill of a badge given by the service ("team" in blue, any other in
// gold); takes no space when the badge is empty.
class LevelTag : public QWidget {
    Q_OBJECT
public:
    LevelTag(const QString &badge, const QString &label, qreal fontSize, QWidget *parent = nullptr);

    QString text() const { return _text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont pillFont() const;

    QString _badge;
    QString _text;
    bool _twoLines;
    qreal _fontSize;
};

// A name followed by the user's badge: the state's badge of the user, else the given one.
class NameWithTag : public QWidget {
    Q_OBJECT
public:
    NameWithTag(const QString &name, const QFont &nameFont, std::optional<qint64> userId, const QString &badge = {},
                qreal tagFontSize = 11, QWidget *parent = nullptr);

    // The badge shown; empty when only the name shows.
    QString badge() const { return _badge; }

private:
    // Follows the state's badge of the user.
    void refresh();

    std::optional<qint64> _userId;
    QString _givenBadge;
    qreal _tagFontSize;
    QString _badge;
    LevelTag *_tag = nullptr;
};
