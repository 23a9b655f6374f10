#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>
#include <set>

class AppState;
class BlockedSection;
class QVBoxLayout;
namespace toolkit {
class Router;
}

// Opens the direct conversation with a user, created on the service when
// needed, in place of the current page.
QCoro::Task<> openChatWith(QWidget *context, AppState &state, toolkit::Router *router, qint64 userId);

// What the contacts screen hands to its tabs at every rebuild.
struct TabInput {
    QString search;                         // trimmed
    std::optional<std::set<qint64>> chosen;  // none: not selecting
    std::function<void(qint64)> toggle;
    std::function<void(qint64)> select;     // starts selecting with one id
};

// A tab's scrolling list; it builds its rows again only when what they show changed.
class TabList : public QScrollArea {
    Q_OBJECT
public:
    TabList(AppState &state, toolkit::Router *router, QWidget *parent = nullptr);

    virtual void present(const TabInput &input) = 0;
    // Room under the list for the selection bar and the shell's tab bar.
    void setBottomInset(int inset);

protected:
    // Replaces the rows when the signature differs from the last one; true when it did.
    bool changed(const QString &signature);
    void clearRows();
    // Opens a user's profile (an avatar's tap).
    std::function<void()> profileOpener(qint64 userId);

    AppState &_state;
    QPointer<toolkit::Router> _router;
    QVBoxLayout *_rows;
    QWidget *_bottom;

private:
    QString _signature;
};

// The user's contacts, filtered by the search, with the blocked users at the end.
class ContactsTabList : public TabList {
    Q_OBJECT
public:
    using TabList::TabList;
    void present(const TabInput &input) override;

private:
    QPointer<BlockedSection> _blocked;
};

// The incoming and outgoing contact requests with their actions.
class RequestsTabList : public TabList {
    Q_OBJECT
public:
    using TabList::TabList;
    void present(const TabInput &input) override;
};
