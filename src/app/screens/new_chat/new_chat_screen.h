#pragma once

#include "toolkit/back_dispatcher.h"

#include <QPixmap>
#include <QWidget>

class AppState;
class LetterBar;
class NewChatList;
class NewChatModel;
class QLineEdit;
struct NewChatLine;
namespace toolkit {
class Router;
}

// The sheet from which the user starts a conversation: a search field over
// the contacts (the most frequent first, then all of them in letter groups
// with a letter bar when there are many), and the entries to create a group
// and to add a contact. Tapping a contact opens, or creates, the direct
// conversation and goes to it. It follows the state and the search text.
class NewChatScreen : public QWidget {
    Q_OBJECT
public:
    NewChatScreen(AppState &state, toolkit::Router *router, QWidget *parent = nullptr);
    ~NewChatScreen() override;

    // Scrolls to the letter group of a symbol of the alphabet, as the letter bar does.
    void jumpTo(const QString &symbol);
    NewChatList *list() const { return _list; }
    // Pops the page when the router can, else goes to the chat list.
    void close();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void open(const NewChatLine &line);
    void placeLetterBar();

    AppState &_state;
    toolkit::Router *_router;
    QLineEdit *_search;
    NewChatModel *_model;
    NewChatList *_list;
    LetterBar *_letters;
    toolkit::BackDispatcher::Registration _back;
};

// The route page of the new-chat sheet: the sheet slides up over the dimmed
// picture of the page beneath (or the plain surface when there is none); a
// click on the dimmed part closes it. Wide windows show a centred panel,
// others the sheet across the whole width.
class NewChatPage : public QWidget {
    Q_OBJECT
public:
    NewChatPage(AppState &state, toolkit::Router *router, QPixmap beneath, QWidget *parent = nullptr);

    NewChatScreen *screen() const { return _sheet; }
    // Where the sheet lies in a page of that size.
    static QRect sheetRect(QSize page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void place(qreal slide);

    QPixmap _beneath;
    NewChatScreen *_sheet;
    qreal _slide = 0;  // 0: in place; 1: one full height below it
    bool _entered = false;
};
