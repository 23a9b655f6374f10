#pragma once

#include "screens/settings/live_settings_page.h"

#include <QCoroTask>
#include <QStringList>

// The six emoji offered for a quick reaction: the automatic choice, or a
// list of the user's own; drawn anew at every change of the state.
class QuickReactionsPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit QuickReactionsPage(AppState &state, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;

private:
    QWidget *cells(const QStringList &shown, bool automatic);
    // Asks for an emoji for a position and stores the list.
    QCoro::Task<> replace(int position);
};

// The reactions with `emoji` at `position`; when it stood elsewhere, that
// place receives the emoji that stood at `position`, so no emoji is there twice.
QStringList withReaction(QStringList reactions, int position, const QString &emoji);
