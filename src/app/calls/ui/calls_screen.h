#pragma once

#include "calls/ui/call_journal.h"

#include <QPointer>
#include <QWidget>

class AppState;
class ChatListHeader;
class QScrollArea;
class QVBoxLayout;
namespace toolkit {
class Router;
class RouterView;
}

// The calls section: the new-call button in the large-title header, the
// favourite contacts for a quick call, and the journal of recent calls, whose
// rows call back and open the conversation at the call. It draws itself anew
// when what it shows changed.
class CallsScreen : public QWidget {
    Q_OBJECT
public:
    // Rows are made as the list scrolls near its end, this many at a time.
    static constexpr int rowBatch = 30;

    CallsScreen(AppState &state, toolkit::Router *router, QWidget *parent = nullptr);

private:
    void rebuildSoon();
    void rebuild();
    // What the screen shows, to rebuild only when it changed.
    QString signature(const QList<CallEntry> &journal) const;
    QWidget *favourites();
    QWidget *callRow(const CallEntry &entry);
    QWidget *emptyJournal();
    void addRows(int count);
    void open(qint64 conversationId, qint64 messageId);

    AppState &_state;
    QPointer<toolkit::Router> _router;
    ChatListHeader *_header;
    QScrollArea *_scroll;
    QVBoxLayout *_column = nullptr;
    QVBoxLayout *_rows = nullptr;
    QString _shown;
    // The journal of the last rebuild, whose rows are made as the list scrolls.
    QList<CallEntry> _journal;
    int _rowCount = 0;
    bool _rebuildDue = false;
};

// Shows the calls section at "/calls", inside the shell.
void mountCallsScreen(toolkit::RouterView &view, AppState &state);
