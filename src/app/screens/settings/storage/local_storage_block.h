#pragma once

#include "api/message.h"
#include "state/cache_plan.h"
#include "storage/local_db.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class AppState;
class QVBoxLayout;

// The encrypted copy that this device keeps: its figures per category against
// the cache limit, the limit itself, emptying the media cache and fetching
// the missing media into it, with the progress of a running fill.
class LocalStorageBlock : public QWidget {
    Q_OBJECT
public:
    explicit LocalStorageBlock(AppState &state, QWidget *parent = nullptr);

    bool busy() const { return _busy; }
    const std::optional<LocalUsage> &usage() const { return _usage; }

private:
    void rebuild();
    QWidget *figures();
    QWidget *fillLine(const CacheFillProgress &progress);
    void onState();
    QCoro::Task<> _refresh();
    QCoro::Task<> _pickLimit();
    QCoro::Task<> _setLimit(qint64 value);
    QCoro::Task<> _clearMedia();
    QCoro::Task<> _refill(CachePlan<AttachmentRef> plan);

    AppState &_state;
    bool _busy = true;
    std::optional<LocalUsage> _usage;
    std::optional<CacheFillProgress> _shownFill;
    QVBoxLayout *_layout;
    QWidget *_content = nullptr;
};
