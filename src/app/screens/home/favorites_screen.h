#pragma once

#include <QCoroTask>
#include <QWidget>

class AppState;

// The favourite conversations with a remove button each, an add row and a note.
class FavoritesScreen : public QWidget {
    Q_OBJECT
public:
    explicit FavoritesScreen(AppState &state, QWidget *parent = nullptr);

private:
    void rebuild();

    AppState &_state;
    QWidget *_rows;
};

// Shows the favourites screen as a page over the window; ends when it closes.
QCoro::Task<> openFavorites(QWidget *context, AppState &state);
// Lets the user pick a conversation that is not a favourite yet and makes it one.
QCoro::Task<> addFavorites(QWidget *context, AppState &state);
