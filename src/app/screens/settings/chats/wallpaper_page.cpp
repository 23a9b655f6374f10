/*
 * Builds the wallpaper choices from the application state and applies the one that is clicked.
 * content() reads the shown wallpaper, the store and `_busy` and makes new tiles at each build; a
 * click on a tile goes through runChange() to setWallpaper(), one on the photo tile through
 * pickPhoto(). A picked photo is read, converted to JPEG on a worker thread and handed to the
 * state, with the page rebuilt before and after to show and clear `_busy`.
 */
#include "screens/settings/chats/wallpaper_page.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "platform/media_picker.h"
#include "screens/chat/chat_look.h"
#include "screens/profile/profile_links.h"
#include "screens/settings/chats/chat_preview.h"
#include "screens/settings/chats/wallpaper_grid.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "state/wallpaper_jpeg.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/settings_parts.h"

#include <QCoroFuture>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent>

#include <memory>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

const QStringList pictureWallpapers{QStringLiteral("dunes"),  QStringLiteral("silk"),   QStringLiteral("nebula"),
                           QStringLiteral("relief"), QStringLiteral("lagoon"), QStringLiteral("bokeh")};
const QStringList colourWallpapers{QStringLiteral("slate"), QStringLiteral("forest"), QStringLiteral("plum"),
                          QStringLiteral("sand"), QStringLiteral("night")};
const QString photoId = QStringLiteral("photo");

// Paints an icon of 32 in the middle of a tile.
WallpaperTile::Painter iconContent(const QString &icon, ColorRole color) {
    // The role is kept and its colour looked up at each painting, so the icon follows a change of
    // theme.
    return [icon, color](QPainter &painter, const QRect &box) {
        toolkit::paintIcon(painter, QRectF(box.center() - QPointF(16, 16), QSizeF(32, 32)), icon,
                           Theme::current().color(color));
    };
}

// Paints a wallpaper as a thumbnail, its picture decoded once for the tile.
WallpaperTile::Painter wallpaperContent(const QString &id, const QByteArray &photo) {
    // Held by a shared pointer because std::function copies its target: copies of the painter then
    // use the same picture.
    auto picture = std::make_shared<WallpaperPicture>();
    return [picture, id, photo](QPainter &painter, const QRect &box) {
        picture->paint(painter, box, id, photo, Theme::current().dark(), true);
    };
}

// A small spinner's still frame: an arc in the primary colour.
void paintBusy(QPainter &painter, const QRect &box) {
    painter.setPen(QPen(Theme::current().color(ColorRole::primary), 3, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts in sixteenths of a degree, anticlockwise from three o'clock: from the top through
    // 270 degrees, leaving the upper right quarter open.
    painter.drawArc(QRectF(box.center() - QPointF(12, 12), QSizeF(24, 24)), 90 * 16, 270 * 16);
}

} // namespace

WallpaperPage::WallpaperPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("wallpaper"), {}, parent) {
    setObjectName(QStringLiteral("wallpaper-page"));
    // Called from here because a virtual call in the base constructor would not reach this class's
    // content().
    rebuild();
}

QList<QWidget *> WallpaperPage::content() {
    const bool storeOpen = state().db() != nullptr;
    QList<WallpaperTile *> pictureTiles{tile(QString())};
    if (storeOpen)
        pictureTiles.append(photoTile());
    for (const QString &picture : pictureWallpapers)
        pictureTiles.append(tile(picture));
    QList<WallpaperTile *> colourTiles;
    // The prefix keeps colour ids apart from picture ids, as in `color:slate`.
    for (const QString &colour : colourWallpapers)
        colourTiles.append(tile(QStringLiteral("color:") + colour));
    return {new ChatPreview(state()),
            new SettingsCard({new WallpaperGrid(pictureTiles)}, {.dividers = false}),
            new SettingsSection(text(QStringLiteral("wp_colors"))),
            new SettingsCard({new WallpaperGrid(colourTiles)}, {.dividers = false}),
            new SettingsNote(text(storeOpen ? QStringLiteral("wallpaper_note") : QStringLiteral("appearance_note")))};
}

WallpaperTile *WallpaperPage::tile(const QString &id) {
    const WallpaperTile::Painter paint =
        id.isEmpty() ? iconContent(QStringLiteral("block"), ColorRole::onSurfaceVariant) : wallpaperContent(id, {});
    auto *made = new WallpaperTile(QStringLiteral("wallpaper-") + id, wallpaperLabel(QLocale(state().locale()), id),
                                   state().shownWallpaper() == id, paint);
    // `id` is captured by copy, since the click comes after this function has returned.
    connect(made, &QAbstractButton::clicked, this, [this, id] {
        runChange(this, [&app = state(), id] { return app.setWallpaper(id); });
    });
    return made;
}

WallpaperTile *WallpaperPage::photoTile() {
    const bool current = state().shownWallpaper() == photoId;
    // Busy comes first, so the spinner also replaces a photo already in use; the photo's bytes are
    // read only when it is the wallpaper shown.
    WallpaperTile::Painter paint = _busy    ? WallpaperTile::Painter(paintBusy)
                                   : current ? wallpaperContent(photoId, *state().wallpaperPhoto())
                                             : iconContent(QStringLiteral("add_photo_alternate"), ColorRole::primary);
    auto *made = new WallpaperTile(QStringLiteral("wallpaper-photo"), wallpaperLabel(QLocale(state().locale()), photoId),
                                   current, paint);
    // Keeps a second pick from starting while one is being made ready.
    made->setEnabled(!_busy);
    connect(made, &QAbstractButton::clicked, this, [this] {
        runDetached(pickPhoto(), lcSettingsPages(), "wallpaper photo: ");
    });
    return made;
}

QCoro::Task<> WallpaperPage::pickPhoto() {
    QPointer<WallpaperPage> self(this);
    // Taken before the first wait, so a photo being converted can still be stored after the page
    // is closed.
    AppState &app = state();
    const std::function<QCoro::Task<>()> prepare = [self, &app]() -> QCoro::Task<> {
        const std::optional<OutgoingFile> picked = co_await MediaPicker::photo(kWallpaperMaxSide);
        if (!picked || !self)
            co_return;
        self->_busy = true;
        self->rebuild();
        // Holds the error until the busy state is cleared below; rethrown at once, it would leave
        // the tile disabled.
        std::exception_ptr failure;
        try {
            const QByteArray bytes = co_await picked->readAsBytes();
            QFuture<std::optional<QByteArray>> conversion = QtConcurrent::run(wallpaperJpeg, bytes);
            const std::optional<QByteArray> jpeg = co_await conversion;
            if (jpeg) {
                co_await app.setWallpaperPhoto(*jpeg);
            } else if (self) {
                showMessage(self, l10n::trLang(app.locale(), QStringLiteral("err_invalid_image")));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (self) {
            self->_busy = false;
            self->rebuild();
        }
        if (failure)
            std::rethrow_exception(failure);
    };
    // A coroutine lambda's captures live in the lambda, not in the coroutine's frame, so `prepare`
    // has to stay alive until this wait ends.
    co_await runAction(this, prepare);
}
