#pragma once

#include "platform/update_service.h"

#include <QWidget>

#include <optional>

class ApiClient;
class QVBoxLayout;

// Where the about page's update row stands.
enum class UpdateStep { checking, upToDate, failed, available, installing };

// The about page's row that looks for a newer build when it is made and
// fetches it on request. Without an update service every check fails.
class AboutUpdateRow : public QWidget {
    Q_OBJECT
public:
    AboutUpdateRow(ApiClient &api, UpdateService *updates, QWidget *parent = nullptr);

    UpdateStep step() const { return _step; }
    const std::optional<AppUpdate> &update() const { return _update; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _check();
    QCoro::Task<> _install();
    void setStep(UpdateStep step);
    QWidget *action();

    ApiClient &_api;
    UpdateService *_updates;
    UpdateStep _step = UpdateStep::checking;
    std::optional<AppUpdate> _update;
    QVBoxLayout *_layout;
    QWidget *_row = nullptr;
};
