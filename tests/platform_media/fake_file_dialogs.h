#pragma once

#include "platform/external_activity.h"
#include "platform/file_dialogs.h"

#include <gtest/gtest.h>

// Dialogs that answer what the test sets, and note whether they ran inside
// the count of time spent in system dialogs.
class FakeFileDialogs final : public FileDialogs {
public:
    FakeFileDialogs() { FileDialogs::replace(this); }
    ~FakeFileDialogs() override { FileDialogs::replace(nullptr); }

    QCoro::Task<QStringList> openFiles(Filter filter) override {
        filters.append(filter);
        ranAsExternalActivity = ExternalActivity::instance().active();
        QStringList answer = chosen; // a member given to co_return would be moved out
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) override {
        suggested.append(suggestedName);
        ranAsExternalActivity = ExternalActivity::instance().active();
        std::optional<QString> answer = saveTo;
        co_return answer;
    }

    QStringList chosen;
    std::optional<QString> saveTo;
    QList<Filter> filters;
    QStringList suggested;
    bool ranAsExternalActivity = false;
};
