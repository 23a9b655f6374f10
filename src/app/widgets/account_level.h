#pragma once

#include <QWidget>

class Me;

// The account's plan line: the plan's tag with its text, or a person icon and
// "standard"; nothing when the account's record has no plan at all.
class AccountLevel : public QWidget {
    Q_OBJECT
public:
    AccountLevel(const Me &account, const QString &suffix = {}, QWidget *parent = nullptr);

    // The tag ("vip", "team") or empty, and the text shown.
    QString tag() const { return _tag; }
    QString text() const { return _text; }

private:
    QString _tag;
    QString _text;
};
