#pragma once

#include "toolkit/back_dispatcher.h"
#include "widgets/settings_stack.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class AppState;
class QLabel;
class QLineEdit;
class QToolButton;
class SettingsColumn;
struct SettingsEntry;

// The settings section. On a wide window the home stands in a column 360
// wide beside a pane of its own that shows the selected entry's page; on a
// narrow one the home fills the section and entries open above it. A search
// in the title bar replaces the home by the entries it finds.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(AppState &state, QWidget *parent = nullptr);

    // The id whose page the pane shows on a wide window.
    const QString &selectedId() const { return _selectedId; }
    bool searching() const { return _searching; }
    // The pane's page stack while the window is wide, else none.
    SettingsStack *pane() const { return _pane; }

    void openSearch();
    void closeSearch();
    // Opens the entry as a row, the profile card, the tile or a result does.
    void openEntry(const QString &id);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeTitleBar();
    // In the winter look the title bar is the winter one.
    void applySeason(bool winter);
    bool wide() const;
    void applyLayout();
    // Draws the home or the results anew when what they show has changed.
    void refresh();
    void rebuild();
    void showInPane(QWidget *page);
    QCoro::Task<> openInPane(const SettingsEntry &entry);
    // A back request: closes the search, then the page on top.
    bool back();

    AppState &_state;
    QString _selectedId = QStringLiteral("profile");
    bool _searching = false;
    bool _started = false;
    QStringList _shown;
    SettingsStack *_stack;
    QWidget *_split;
    QWidget *_home;
    SettingsColumn *_column;
    QWidget *_divider;
    QPointer<SettingsStack> _pane;
    QLabel *_title;
    QWidget *_titleContent;
    QPointer<QWidget> _winterBar;
    QWidget *_searchBox;
    QLineEdit *_search;
    QToolButton *_searchOpen;
    toolkit::BackDispatcher::Registration _back;
};
