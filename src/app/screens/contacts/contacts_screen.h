#pragma once

#include "screens/contacts/contacts_rules.h"
#include "toolkit/back_dispatcher.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <set>

class AppState;
class ChatListHeader;
class ContactsTabList;
class RequestsTabList;
class SelectionPillsBar;
class SectionTabs;
class QLineEdit;
class QStackedWidget;
namespace toolkit {
class Router;
}

// The contacts section: a header with the add button and the menu, the
// search, the contacts and requests tabs, and the selection mode with its
// bar of bulk actions.
class ContactsScreen : public QWidget {
    Q_OBJECT
public:
    ContactsScreen(AppState &state, toolkit::Router *router, QWidget *parent = nullptr);

    ContactsTab currentTab() const { return _tab; }
    bool selecting() const { return _selection.has_value(); }
    void setTab(ContactsTab tab);
    // Starts selection mode on the current tab, with one id chosen or none.
    void select(std::optional<qint64> id);
    void toggle(qint64 id);
    void endSelection();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildSoon();
    void rebuild();
    void rebuildHeader();
    void placeOverlays();
    void tellShell();
    // The chosen contacts or requests as they are now.
    QList<UserInfo> chosenContacts() const;
    QList<ContactRequest> chosenRequests() const;
    qsizetype chosenCount() const;
    QCoro::Task<> menu(QWidget *anchor);
    QCoro::Task<> removeSelected();
    QCoro::Task<> blockSelected();
    QCoro::Task<> acceptSelected();
    QCoro::Task<> declineSelected();

    AppState &_state;
    QPointer<toolkit::Router> _router;
    ContactsTab _tab;
    std::optional<std::set<qint64>> _selection;
    ContactsTab _selectionTab = ContactsTab::contacts;
    std::optional<bool> _headerSelecting;
    bool _rebuildDue = false;
    ChatListHeader *_header;
    QLineEdit *_search;
    SectionTabs *_tabs;
    QStackedWidget *_pages;
    ContactsTabList *_contacts;
    RequestsTabList *_requests;
    SelectionPillsBar *_pills;
    toolkit::BackDispatcher::Registration _back;
};
