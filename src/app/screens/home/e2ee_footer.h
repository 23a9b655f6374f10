#pragma once

#include "crypto/e2ee_records.h"

#include <QAbstractButton>

#include <optional>

class AppState;

// The encryption banner's text key for the state, or none.
std::optional<QString> e2eeBannerKey(AppState &state);
// The footer is pinned as a bottom bar when the window is at least 500 high.
bool pinFooter(const QWidget *context);

// One line under the conversation lists: the state of end-to-end encryption,
// with a link to its screen, which a tap pushes. Nothing while the status is unknown.
class E2EEFooter : public QAbstractButton {
    Q_OBJECT
public:
    E2EEFooter(AppState &state, bool pinned, QWidget *parent = nullptr);

    E2EEStatus status() const { return _status; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    AppState &_state;
    bool _pinned;
    E2EEStatus _status = E2EEStatus::unknown;
};
