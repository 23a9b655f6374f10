#pragma once

#include "api/my_storage.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class AppState;
class QVBoxLayout;

// The account's space on the service in one card: used and quota with the
// fill level, the amounts per kind, notes about a changing quota, and the
// ways to the stored files and to automatic cleaning. It loads after its
// first frame, again when the account's entitlement changes, and when a
// page it opened closes.
class MyStorageBlock : public QWidget {
    Q_OBJECT
public:
    explicit MyStorageBlock(AppState &state, QWidget *parent = nullptr);

    const std::optional<MyStorage> &summary() const { return _summary; }
    bool failed() const { return _failed; }

private:
    void rebuild();
    QWidget *card();
    QWidget *amounts();
    QCoro::Task<> _load();
    QCoro::Task<> _open(QWidget *page);

    AppState &_state;
    std::optional<MyStorage> _summary;
    bool _failed = false;
    QString _entitlement;
    QString _entitlementBefore;
    QVBoxLayout *_layout;
    QWidget *_content = nullptr;
};
