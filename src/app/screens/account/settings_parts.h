#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

// The pieces of the account's settings pages that the shared settings
// blocks (widgets/settings_*) do not give.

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

// A point of a card: an icon, a gap of 12 and the wrapping text.
QWidget *settingsPoint(const QString &icon, const QColor &iconColor, int iconSize, const QString &text);

// The page's error text in the error colour.
QLabel *settingsError(const QString &text);
