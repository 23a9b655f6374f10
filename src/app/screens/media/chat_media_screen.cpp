/*
 * Shows a conversation's photos, videos, documents and links by month, under a row of filter
 * chips. State changes and chip clicks lead to refresh(), which puts either the page or the lock
 * gate in front and, when not locked, calls rebuild(). That compares a signature of the content
 * with the last one and replaces the whole body only when they differ. Tiles fetch and decode
 * their own pictures in detached coroutines, which may end after the tile is gone. Clicks open a
 * viewer, save the file or launch the link.
 */
#include "screens/media/chat_media_screen.h"

#include "l10n/l10n.h"
#include "platform/url_launcher.h"
#include "screens/home/locked_gate.h"
#include "screens/media/attachment_actions.h"
#include "screens/media/pdf_viewer_page.h"
#include "screens/media/photo_viewer.h"
#include "screens/media/video_player_page.h"
#include "state/app_state.h"
#include "state/links.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/formatters.h"
#include "widgets/pdf_pages.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <array>

namespace {

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

// Both thumbnail paths use this width: the scaled decoding of photos and the rendering of a PDF's
// first page.
constexpr int tileThumbWidth = 300;

QString mediaText(const QWidget *widget, const QString &key) { return l10n::tr(widget->locale(), key); }

// Decoded at 300 px wide whatever the picture's size.
QImage decodeTileThumb(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Asked before read(), so the scaled size can be set in time. An unknown size has a negative
    // width and simply skips the scaling.
    const QSize size = reader.size();
    // Only wider pictures are reduced: 4000x3000 becomes 300x225, while a 200 px wide one keeps
    // its size. For a flat strip such as 10000x20 the integer height comes to 0, which the lower
    // bound of 1 prevents.
    if (size.width() > tileThumbWidth)
        reader.setScaledSize(QSize(tileThumbWidth, std::max(1, size.height() * tileThumbWidth / size.width())));
    return reader.read();
}

// Fills the box completely and cuts off the overhang evenly. A 300x200 image in a 100x100 box is
// scaled to 150x100 and starts at -25, so 25 px fall away on either side.
void paintTileCover(QPainter &painter, const QRect &box, const QImage &image) {
    const QSizeF covered = QSizeF(image.size()).scaled(QSizeF(box.size()), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.left() + (box.width() - covered.width()) / 2, box.top() + (box.height() - covered.height()) / 2,
                        covered.width(), covered.height());
    // Saving and restoring keeps the clip from affecting what the caller paints afterwards.
    painter.save();
    painter.setClipRect(box);
    painter.drawImage(target, image);
    painter.restore();
}

// The order matters: the chips are created in it, and refresh() pairs chip and filter by index.
// Each string ends the chip's object name and, after "media_", forms its text key.
// MediaFilter::all has no entry, since it is the state with no chip checked.
const std::array<std::pair<MediaFilter, const char *>, 4> mediaChipKeys{{
    {MediaFilter::photos, "photos"},
    {MediaFilter::videos, "videos"},
    {MediaFilter::docs, "docs"},
    {MediaFilter::links, "links"},
}};

QString mediaChipIcon(MediaFilter filter) {
    switch (filter) {
    case MediaFilter::photos:
        return QStringLiteral("photo");
    case MediaFilter::videos:
        return QStringLiteral("videocam");
    case MediaFilter::docs:
        return QStringLiteral("insert_drive_file");
    default:
        return QStringLiteral("link");
    }
}

} // namespace

// Gives the section heading for a date. A month count of zero or below, as a date ahead of the
// clock may give, reads as this month. Older dates name the month, and the year too once it
// differs: seen from March 2024, January 2024 has no year and November 2023 has one.
QString mediaMonthLabel(const QLocale &locale, const QDateTime &date, const QDateTime &now) {
    const int months = monthsBefore(date, now);
    if (months <= 0)
        return l10n::tr(locale, QStringLiteral("media_this_month"));
    if (months == 1)
        return l10n::tr(locale, QStringLiteral("media_last_month"));
    // Both years are taken in local time, like the date that is formatted. Around New Year the UTC
    // year can differ from the local one and would choose the wrong form.
    const bool thisYear = date.toLocalTime().date().year() == now.toLocalTime().date().year();
    return formatSkeleton(locale, date.toLocalTime(), thisYear ? QStringLiteral("MMMM") : QStringLiteral("yMMMM"));
}

// --- Tiles.

MediaTile::MediaTile(AppState &state, Message message, AttachmentRef attachment, QWidget *parent)
    : QAbstractButton(parent), _state(state), _message(std::move(message)), _attachment(std::move(attachment)) {
    // From here on the members are read, because the parameters have already been moved from.
    setObjectName(QStringLiteral("media-tile-%1").arg(_attachment.id));
    setAccessibleName(_attachment.name);
    setToolTip(_state.mediaExpired(_attachment) ? mediaText(this, QStringLiteral("media_expired")) : _attachment.name);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(this, &QAbstractButton::clicked, this, &MediaTile::open);
    load();
}

// Starts fetching the picture, if the tile is to have one: photos, and non-video files for which
// hasPdfPreviewSize() agrees. Videos, other files and expired media return early, and paintEvent()
// draws them without a picture.
void MediaTile::load() {
    const bool photo = isInlineImage(_attachment.mime);
    const bool preview = !photo && !_attachment.mime.startsWith(QLatin1String("video/")) && hasPdfPreviewSize(_attachment);
    if ((!photo && !preview) || _state.mediaExpired(_attachment))
        return;
    // The lambda captures nothing on purpose of lifetime: captures would live in the lambda
    // object, which ends with load(), while parameters are kept in the coroutine's own frame until
    // it finishes. The tile is passed as a QPointer because it may be deleted first.
    auto run = [](QPointer<MediaTile> tile, AppState *state, AttachmentRef attachment, bool photo) -> QCoro::Task<> {
        QImage image;
        bool failed = false;
        try {
            QByteArray bytes;
            if (photo)
                bytes = co_await state->attachmentBytes(attachment.id, true);
            else
                bytes = co_await state->documentBytes(attachment);
            if (!bytes.isEmpty()) {
                const QString source = QStringLiteral("thumb-%1").arg(attachment.id);
                // Decoding runs on a pool thread so that the interface stays responsive. The
                // lambda holds copies only and never touches the tile, which belongs to the
                // interface thread.
                auto decoding = QtConcurrent::run([bytes, photo, source] {
                    return photo ? decodeTileThumb(bytes) : pdfFirstPage(bytes, source, tileThumbWidth, 72);
                });
                image = co_await decoding;
            }
        } catch (const std::exception &) {
            failed = true;
        }
        // A rebuild of the body may have deleted the tile during one of the awaits; its members
        // may be written only after this test.
        if (!tile)
            co_return;
        // Only an exception counts as failed. Empty bytes skip the decoding and end as ready with
        // a null image.
        tile->_picture = failed ? Picture::failed : Picture::ready;
        tile->_image = image;
        tile->update();
    };
    _state.detach(run(this, &_state, _attachment, photo), "media tile: ");
}

// The type decides, in the same order as in paintEvent(). Expired photos and videos ignore the
// click, a PDF opens in its viewer, and any other file is saved, as there is no viewer for it
// here.
void MediaTile::open() {
    if (isInlineImage(_attachment.mime)) {
        if (!_state.mediaExpired(_attachment))
            _state.detach(showPhotoAttachment(this, _state, _attachment, _message), "media photo: ");
    } else if (_attachment.mime.startsWith(QLatin1String("video/"))) {
        if (!_state.mediaExpired(_attachment))
            _state.detach(showVideo(this, _state, _attachment, _message), "media video: ");
    } else if (isPdf(_attachment)) {
        _state.detach(showPdf(this, _state, _attachment, _message), "media pdf: ");
    } else {
        _state.detach(saveWithRunner(this, _state, _attachment), "media save: ");
    }
}

void MediaTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Theme theme = Theme::current();
    const QRect box = rect();
    const bool photo = isInlineImage(_attachment.mime);
    const bool video = _attachment.mime.startsWith(QLatin1String("video/"));
    const QPointF centre = QRectF(box).center();
    // Expiry is tested before the type branches so that it wins over a picture already loaded. It
    // concerns photos and videos only; other files keep their document look.
    if ((photo || video) && _state.mediaExpired(_attachment)) {
        painter.fillRect(box, theme.color(ColorRole::surfaceContainerHighest));
        toolkit::paintIcon(painter, QRectF(centre.x() - 20, centre.y() - 20, 40, 40),
                           video ? QStringLiteral("videocam_off") : QStringLiteral("hide_image"),
                           theme.color(ColorRole::onSurfaceVariant));
    } else if (video) {
        painter.fillRect(box, QColor(0x20, 0x20, 0x20));
        toolkit::paintIcon(painter, QRectF(centre.x() - 20, centre.y() - 20, 40, 40), QStringLiteral("play_circle"), Qt::white);
        QFont font = theme.font(TextStyle::labelSmall);
        painter.setFont(font);
        const int line = QFontMetrics(font).height();
        // The line sits 4 px above the lower edge with 6 px free at both sides: in a 120 px tile
        // with a 14 px font height it starts at 102.
        const QRect bottom(6, box.height() - 4 - line, box.width() - 12, line);
        toolkit::paintIcon(painter, QRectF(bottom.left(), bottom.center().y() - 7, 14, 14), QStringLiteral("videocam"), Qt::white);
        // Without a known duration the camera icon stands alone. The text is shifted by 18 px, the
        // 14 px icon and a gap of 4.
        if (_attachment.durationMs > 0) {
            painter.setPen(Qt::white);
            painter.drawText(bottom.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, formatClip(_attachment.durationMs));
        }
    } else if (photo) {
        painter.fillRect(box, theme.color(ColorRole::surfaceContainerHigh));
        // While the picture is still loading neither branch applies and the plain fill stays
        // visible; the broken icon is kept for a load that failed.
        if (!_image.isNull())
            paintTileCover(painter, box, _image);
        else if (_picture == Picture::failed)
            toolkit::paintIcon(painter, QRectF(centre.x() - 16, centre.y() - 16, 32, 32), QStringLiteral("broken_image"),
                               theme.color(ColorRole::onSurfaceVariant));
    } else {
        painter.fillRect(box, Qt::white);
        if (!_image.isNull()) {
            // The page takes the full tile width and keeps its proportions, anchored at the top,
            // so its beginning stays visible. A 300x424 page in a 100 px tile becomes about 141 px
            // high and the clip removes the lower 41. The null test above also rules out a
            // division by zero.
            const qreal height = qreal(_image.height()) * box.width() / _image.width();
            const QSizeF size = height > box.height() ? QSizeF(box.width(), height) : QSizeF(box.width(), height);
            painter.save();
            painter.setClipRect(box);
            painter.drawImage(QRectF(QPointF(0, 0), size), _image);
            painter.restore();
        } else {
            const bool pdf = isPdf(_attachment);
            toolkit::paintIcon(painter, QRectF(centre.x() - 17, centre.y() - 30, 34, 34),
                               pdf ? QStringLiteral("picture_as_pdf") : QStringLiteral("insert_drive_file"),
                               pdf ? QColor(0xD3, 0x2F, 0x2F) : theme.color(ColorRole::primary));
            // The extension appears only below the icon, when there is no preview; a name that
            // yields none leaves the icon alone.
            if (const QString extension = fileExtensionLabel(_attachment.name); !extension.isEmpty()) {
                QFont font = theme.font(TextStyle::labelSmall);
                font.setPixelSize(11);
                font.setBold(true);
                painter.setFont(font);
                painter.setPen(QColor(0x42, 0x42, 0x42));
                painter.drawText(QRectF(0, centre.y() + 6, box.width(), 16), Qt::AlignHCenter | Qt::AlignTop, extension);
            }
        }
        QFont font = theme.font(TextStyle::labelSmall);
        font.setPixelSize(11);
        // The name band is painted after the page or icon so that it lies on top. It is as high as
        // the font plus 8 px, and its black at alpha 153 of 255 covers 60 %, leaving the page
        // faintly visible.
        const int band = QFontMetrics(font).height() + 8;
        const QRect strip(0, box.height() - band, box.width(), band);
        painter.fillRect(strip, QColor(0, 0, 0, 153));
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The text is shortened to the strip less 12 px, which matches the 6 px inset on both
        // sides: in a 100 px tile, 88 px remain for the name.
        painter.drawText(strip.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(_attachment.name, Qt::ElideRight, strip.width() - 12));
    }
    // Painted last so that no branch above covers it. In a 100 px tile the rectangle runs from 1
    // to 98, so the 3 px pen reaches 99.5 at the right and bottom and is not cut off there.
    if (hasFocus()) {
        painter.setPen(QPen(theme.color(ColorRole::primary), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(1, 1, -2, -2));
    }
}

// --- The screen.

ChatMediaScreen::ChatMediaScreen(AppState &state, qint64 conversationId, MediaFilter filter, QWidget *parent)
    : QWidget(parent), _state(state), _conversationId(conversationId), _filter(filter) {
    setObjectName(QStringLiteral("chat-media-screen"));
    setAutoFillBackground(true);
    // Two layers in a fixed order: index 0 is the page, index 1 the lock gate. refresh() and
    // resizeEvent() rely on these numbers, so the order of the two addWidget() calls must stay.
    _gate = new QStackedLayout(this);
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(page);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 0);
    QToolButton *back = makeBackArrow(mediaText(this, QStringLiteral("back")), bar);
    back->setObjectName(QStringLiteral("back"));
    // Finishing the overlay is also what lets the co_await in openChatMedia() continue.
    connect(back, &QToolButton::clicked, this, [this] { toolkit::OverlayHost::finish(this, {}); });
    auto *title = new QLabel(mediaText(this, QStringLiteral("all_media")), bar);
    title->setFont(Theme::current().font(TextStyle::titleLarge));
    title->setTextFormat(Qt::PlainText);
    barRow->addWidget(back);
    barRow->addWidget(title, 1);
    column->addWidget(bar);

    auto *chips = new QWidget(page);
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(16, 8, 16, 8);
    chipRow->setSpacing(8);
    const Theme theme = Theme::current();
    for (const auto &[value, key] : mediaChipKeys) {
        auto *chip = new QToolButton(chips);
        const QString name = QString::fromLatin1(key);
        chip->setObjectName(QStringLiteral("media-filter-") + name);
        chip->setCheckable(true);
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setIcon(toolkit::icon(mediaChipIcon(value), theme.color(ColorRole::onSurfaceVariant), 18));
        chip->setText(mediaText(this, QStringLiteral("media_") + name));
        chip->setAccessibleName(chip->text());
        chip->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px; padding: 6px 12px; color: %2; }"
                                           "QToolButton:checked { background: %3; color: %4; border-color: %3; }")
                                .arg(theme.color(ColorRole::outline).name(), theme.color(ColorRole::onSurface).name(),
                                     theme.color(ColorRole::secondaryContainer).name(),
                                     theme.color(ColorRole::onSecondaryContainer).name()));
        // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
        const MediaFilter chosen = value;
        // clicked is used, not toggled: refresh() calls setChecked() on the chips, which emits
        // toggled but not clicked, so setting them from code does not come back here as a new
        // choice.
        connect(chip, &QToolButton::clicked, this, [this, chosen] { select(chosen); });
        chipRow->addWidget(chip);
        _chips.append(chip);
    }
    chipRow->addStretch();
    auto *chipScroll = new QScrollArea(page);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setWidget(chips);
    // Fixes the area to the height of the chips, so all further height goes to the body; chips
    // that do not fit the width are reached by scrolling sideways.
    chipScroll->setFixedHeight(chips->sizeHint().height() + 4);
    column->addWidget(chipScroll);
    auto *line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(theme.color(ColorRole::outlineVariant).name()));
    column->addWidget(line);
    _scroll = new QScrollArea(page);
    _scroll->setObjectName(QStringLiteral("media-body"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    // A bar that came and went with the content would change the viewport width, and with it the
    // columns and cell size that rebuild() derives from that width.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(_scroll, 1);
    _gate->addWidget(page);
    const QString locked = mediaText(this, QStringLiteral("all_media"));
    _gate->addWidget(new LockedGate(state, nullptr, locked, [this] { toolkit::OverlayHost::finish(this, {}); }, this));

    connect(&_state, &AppState::changed, this, &ChatMediaScreen::refresh);
    // Has to come last: it uses the gate, the chips and the scroll area created above.
    refresh();
}

// Choosing the active filter again turns it off: photos after photos gives all. The click has
// already toggled the chip itself, and refresh() then sets every chip from _filter, so at most one
// stays checked.
void ChatMediaScreen::select(MediaFilter filter) {
    _filter = filter == _filter ? MediaFilter::all : filter;
    refresh();
}

void ChatMediaScreen::refresh() {
    // A locked conversation is hidden only as long as the locks are closed; opening them shows the
    // page again at the next refresh.
    const bool locked = _state.isLocked(_conversationId) && !_state.locksOpen();
    _gate->setCurrentIndex(locked ? 1 : 0);
    for (qsizetype i = 0; i < _chips.size(); ++i)
        _chips[i]->setChecked(mediaChipKeys[i].first == _filter);
    // Behind the gate the body is left as it was. Changes made meanwhile are picked up by the
    // first refresh that finds the conversation open, through the signature in rebuild().
    if (!locked)
        rebuild();
}

// Returned without a parent, like the widgets of header(), docRow() and linkRow(): the caller must
// put it into a layout, which gives it an owner. The stretches above and below centre the icon and
// text vertically.
QWidget *ChatMediaScreen::emptyState(const QString &icon, const QString &key) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->addStretch();
    const Theme theme = Theme::current();
    auto *picture = new QLabel(box);
    picture->setPixmap(toolkit::icon(icon, theme.color(ColorRole::onSurfaceVariant), 56).pixmap(56, 56));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);
    column->addSpacing(12);
    auto *text = new QLabel(mediaText(this, key), box);
    text->setObjectName(QStringLiteral("media-empty"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch();
    return box;
}

QWidget *ChatMediaScreen::header(const QString &label) {
    auto *text = new QLabel(label.toUpper());
    text->setTextFormat(Qt::PlainText);
    QFont font = Theme::current().font(TextStyle::labelLarge);
    font.setBold(true);
    text->setFont(font);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, Theme::current().color(ColorRole::onSurfaceVariant));
    text->setPalette(palette);
    text->setContentsMargins(16, 16, 16, 8);
    return text;
}

// Needs _columns from rebuild(), which must be above zero as it divides here. The moment is read
// once, so all items are labelled against the same time.
void ChatMediaScreen::addGrid(QVBoxLayout *column, const QList<MediaItem> &items) {
    const QDateTime now = _state.clock().now();
    const auto label = [this, &now](const MediaItem &item) { return mediaMonthLabel(locale(), item.first.createdAt, now); };
    // Takes the 2 px gaps off first and shares out the rest: 360 px with 3 columns gives (360 - 4)
    // / 3 = 118, so cells and gaps fill 358 and 2 px remain. A cell never goes below 40 px, even
    // in a very narrow viewport.
    const int cell = std::max(40, (_scroll->viewport()->width() - (_columns - 1) * 2) / _columns);
    for (const QList<MediaItem> &section : byMonth(items, label)) {
        // One function both groups the items and names the group, so any item can supply the
        // heading; taking the first requires that a section is not empty.
        column->addWidget(header(label(section.first())));
        auto *grid = new QGridLayout;
        grid->setSpacing(2);
        // The cells keep their size from the left; what is left over stays empty on the right.
        grid->setColumnStretch(_columns, 1);
        grid->setContentsMargins(0, 0, 0, 0);
        for (qsizetype i = 0; i < section.size(); ++i) {
            auto *tile = new MediaTile(_state, section[i].first, section[i].second);
            tile->setFixedSize(cell, cell);
            // Fills row by row: with 3 columns, the item at index 7 lands in row 2, column 1, both
            // counted from 0.
            grid->addWidget(tile, int(i / _columns), int(i % _columns));
        }
        column->addLayout(grid);
    }
}

QWidget *ChatMediaScreen::docRow(const MediaItem &item) {
    // Message and attachment are copied because the click handlers run long after rebuild() has
    // returned and its lists are gone.
    const Message message = item.first;
    const AttachmentRef attachment = item.second;
    auto *row = new QToolButton;
    row->setObjectName(QStringLiteral("media-doc-%1").arg(attachment.id));
    row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->setAutoRaise(true);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QString icon = QStringLiteral("insert_drive_file");
    if (attachment.mime.startsWith(QLatin1String("audio/")))
        icon = QStringLiteral("audiotrack");
    else if (attachment.mime == QLatin1String("application/pdf"))
        icon = QStringLiteral("picture_as_pdf");
    const Theme theme = Theme::current();
    row->setIcon(toolkit::icon(icon, theme.color(ColorRole::primary), 32));
    row->setIconSize(QSize(32, 32));
    const QString subtitle = formatSize(locale(), attachment.size) + QStringLiteral(" · ") +
                             formatShort(locale(), message.createdAt, _state.clock().now());
    // The line break puts size and date under the name; the accessible name joins them with a
    // comma instead.
    row->setText(attachment.name + QLatin1Char('\n') + subtitle);
    row->setAccessibleName(attachment.name + QStringLiteral(", ") + subtitle);
    row->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 8px 16px; color: %1; }")
                           .arg(theme.color(ColorRole::onSurface).name()));
    AppState *state = &_state;
    const bool pdf = isPdf(attachment);
    // The row is also the context object, so the connection ends with it and the captured pointer
    // cannot be used after its deletion.
    connect(row, &QToolButton::clicked, row, [row, state, message, attachment, pdf] {
        if (pdf)
            state->detach(showPdf(row, *state, attachment, message), "media pdf: ");
        else
            state->detach(saveWithRunner(row, *state, attachment), "media save: ");
    });
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->addWidget(row, 1);
    auto *download = new QToolButton(line);
    download->setObjectName(QStringLiteral("media-doc-download-%1").arg(attachment.id));
    download->setAutoRaise(true);
    download->setIcon(toolkit::icon(QStringLiteral("download"), theme.color(ColorRole::onSurfaceVariant)));
    download->setToolTip(mediaText(this, QStringLiteral("download")));
    download->setAccessibleName(download->toolTip());
    // This button saves the file whatever its type, so it is the way to save a PDF from the list,
    // where a click on the row opens the viewer.
    connect(download, &QToolButton::clicked, download, [download, state, attachment] {
        state->detach(saveWithRunner(download, *state, attachment), "media save: ");
    });
    layout->addWidget(download);
    return line;
}

QWidget *ChatMediaScreen::linkRow(const LinkItem &item) {
    const Message &message = item.first;
    // The handler below needs its own copy of the link, while the message is read only during this
    // call and can stay a reference.
    const QString link = item.second;
    auto *row = new QToolButton;
    row->setObjectName(QStringLiteral("media-link"));
    row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->setAutoRaise(true);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const Theme theme = Theme::current();
    row->setIcon(toolkit::icon(QStringLiteral("link"), theme.color(ColorRole::primary), 32));
    row->setIconSize(QSize(32, 32));
    const QString subtitle = _state.memberName(_conversationId, message.senderId) + QStringLiteral(" · ") +
                             formatShort(locale(), message.createdAt, _state.clock().now());
    row->setText(link + QLatin1Char('\n') + subtitle);
    row->setAccessibleName(link + QStringLiteral(", ") + subtitle);
    row->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 8px 16px; color: %1; }")
                           .arg(theme.color(ColorRole::primary).name()));
    connect(row, &QToolButton::clicked, row, [link] {
        // Text from which linkUri() makes no address leaves the click without effect.
        if (const auto address = linkUri(link))
            openExternal(*address);
    });
    return row;
}

// Set _columns before anything else, as addGrid() divides by it, then decide by signature whether
// the body has to be made anew.
void ChatMediaScreen::rebuild() {
    const int width = _scroll->viewport()->width();
    _columns = mediaGridColumns(width);
    const ChatMedia media(_state.messages(_conversationId), _state.clock().now());
    // What the body shows; built again only when that changes.
    QStringList signature{QString::number(int(_filter)), QString::number(width), locale().name()};
    // Each item adds message id, attachment id and expiry: "12:7:0" turns into "12:7:1" once the
    // media expires, which forces a new body. All lists are included whatever the filter, so a new
    // document also rebuilds the photo view.
    for (const QList<MediaItem> *list : {&media.photos, &media.videos, &media.docs})
        for (const MediaItem &item : *list)
            signature.append(QStringLiteral("%1:%2:%3").arg(item.first.id).arg(item.second.id).arg(int(_state.mediaExpired(item.second))));
    for (const LinkItem &item : media.links)
        signature.append(QString::number(item.first.id) + item.second);
    const QString shown = signature.join(u'|');
    // Returning here keeps the tiles with their loaded pictures and the scroll position, although
    // refresh() runs at every state change.
    if (shown == _shown)
        return;
    _shown = shown;

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);
    const QDateTime now = _state.clock().now();
    switch (_filter) {
    case MediaFilter::all:
    case MediaFilter::photos:
    case MediaFilter::videos: {
        const QList<MediaItem> items = _filter == MediaFilter::all      ? media.visual()
                                       : _filter == MediaFilter::photos ? media.photos
                                                                        : media.videos;
        // The factor of 1 lets the message take the whole free height and so stand in the middle.
        if (items.isEmpty())
            column->addWidget(emptyState(QStringLiteral("photo_library"), QStringLiteral("media_none")), 1);
        else
            addGrid(column, items);
        break;
    }
    case MediaFilter::docs: {
        if (media.docs.isEmpty())
            column->addWidget(emptyState(QStringLiteral("insert_drive_file"), QStringLiteral("docs_none")), 1);
        const auto label = [this, &now](const MediaItem &item) { return mediaMonthLabel(locale(), item.first.createdAt, now); };
        for (const QList<MediaItem> &section : byMonth(media.docs, label)) {
            column->addWidget(header(label(section.first())));
            for (const MediaItem &item : section)
                column->addWidget(docRow(item));
        }
        break;
    }
    case MediaFilter::links: {
        if (media.links.isEmpty())
            column->addWidget(emptyState(QStringLiteral("link"), QStringLiteral("links_none")), 1);
        const auto label = [this, &now](const LinkItem &item) { return mediaMonthLabel(locale(), item.first.createdAt, now); };
        for (const QList<LinkItem> &section : byMonth(media.links, label)) {
            column->addWidget(header(label(section.first())));
            for (const LinkItem &item : section)
                column->addWidget(linkRow(item));
        }
        break;
    }
    }
    // Pushes a short list to the top. Its factor is 0, so an empty state added with factor 1 still
    // gets all the space.
    column->addStretch();
    // The scroll area takes ownership of the new body and deletes the previous one with its tiles;
    // pictures still loading for them are dropped by the QPointer test in load(). The layout has
    // to be in place before this call.
    _scroll->setWidget(body);
}

// A new width can change the columns and cells. A change in height alone leaves the signature
// equal, so rebuild() returns early; behind the gate the work waits for refresh().
void ChatMediaScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (_gate->currentIndex() == 0)
        rebuild();
}

// Stays suspended until the screen is finished by its back arrow or by the lock gate's callback.
// Without an overlay host around the context it returns at once and shows nothing.
QCoro::Task<> openChatMedia(QWidget *context, AppState &state, qint64 conversationId) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    if (!host)
        co_return;
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::page, {}, nullptr};
    co_await host->show(new ChatMediaScreen(state, conversationId), options);
}
