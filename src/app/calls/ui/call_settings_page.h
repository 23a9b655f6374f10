#pragma once

#include "widgets/settings_page.h"

#include <QPointer>

class AppState;
class HandsfreeDraft;
class LabelledField;
class QAction;
class QVBoxLayout;

// The settings of calls: relayed connections and low data on this device, and
// the account's hands-free number with the choice to hide it. The number saves
// itself shortly after typing; the rest follows the state.
class CallSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit CallSettingsPage(AppState &state, QWidget *parent = nullptr);
    ~CallSettingsPage() override;

    HandsfreeDraft &draft() const { return *_draft; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *networkSection();
    QWidget *handsfreeHeader();
    QWidget *handsfreeCard();
    QWidget *hiddenRow();
    void refresh();
    void showDraft();
    QString text(const QString &key) const;

    AppState &_state;
    HandsfreeDraft *_draft;
    QVBoxLayout *_network = nullptr;
    QVBoxLayout *_hidden = nullptr;
    LabelledField *_phone = nullptr;
    QAction *_savedMark = nullptr;
    QAction *_clear = nullptr;
};
