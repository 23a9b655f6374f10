#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

// The pieces the account's settings pages are built from.

// A settings page: a bar with the way back and the title, over a scrolling
// column at most 720 wide. `body` receives the page's content.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    AccountPage(const QString &title, std::function<void()> back, QWidget *parent = nullptr);

    QVBoxLayout *body() const { return _body; }
    // Empties the column for the content to be built anew.
    void clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVBoxLayout *_body;
    QWidget *_scroll;
};

// The head of a page: a large icon, an optional title and an explaining text.
QWidget *settingsHeader(const QString &icon, const QColor &iconColor, const QString &title, const QString &text);

// A rounded card holding rows, with dividers between them indented by
// `dividerIndent` when it is not negative.
QWidget *settingsCard(const QList<QWidget *> &rows, int dividerIndent = -1);

// The title above a card.
QWidget *settingsSection(const QString &title);

// A muted note under or between cards.
QWidget *settingsNote(const QString &text);

// A point of a card: an icon, a gap of 12 and the wrapping text.
QWidget *settingsPoint(const QString &icon, const QColor &iconColor, int iconSize, const QString &text);

// What a row shows: an icon, the title with an optional subtitle under it
// (several lines are kept) and an optional widget at its end.
struct RowSpec {
    QString icon;
    QColor iconColor;  // the muted text colour when invalid
    QString title;
    QString subtitle;
    QWidget *trailing = nullptr;
    bool danger = false;  // the title in the error colour
};

// A row that only shows a fact.
QWidget *settingsFactRow(const RowSpec &spec);

// A row that opens something (with a chevron at its end) or acts: a button
// for the mouse, the keyboard and a screen reader, named by its title.
class AccountRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit AccountRow(const RowSpec &spec, bool chevron = true, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool _hovered = false;
};

// The page's error text in the error colour.
QLabel *settingsError(const QString &text);
