#pragma once

#include <QWidget>

#include <functional>

class AppState;

// A help link as an outlined card: its pictogram, title, subtitle (in the
// error colour as a warning) and a chevron. A tap runs the optional action,
// then follows the link with the question. Follows the state's changes.
class HelpLinkTile : public QWidget {
    Q_OBJECT
public:
    HelpLinkTile(AppState &state, QString id, QString question = {}, std::function<void()> action = {},
                 QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void follow();

    AppState &_state;
    QString _id;
    QString _question;
    std::function<void()> _action;
    QWidget *_row = nullptr;
};
