#pragma once

#include "screens/settings/live_settings_page.h"

#include <QCoroTask>

class WallpaperTile;

// The picture or colour behind the messages: a preview, the picture tiles
// (with the user's own photo while the local store is open) and the colour
// tiles; drawn anew at every change of the state.
class WallpaperPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit WallpaperPage(AppState &state, QWidget *parent = nullptr);

    // Whether a picked photo is being made ready.
    bool busy() const { return _busy; }

protected:
    QList<QWidget *> content() override;

private:
    WallpaperTile *tile(const QString &id);
    WallpaperTile *photoTile();
    QCoro::Task<> pickPhoto();

    bool _busy = false;
};
