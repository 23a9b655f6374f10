/*
 * Draws round avatars, with photos loaded in the background, and the brand's faces and artwork
 * from image files. An avatar asks the current state for a picture version, starts a coroutine for
 * a version it has not requested yet, and repaints when the bytes decode; until then it shows a
 * coloured fallback. Its badges are computed afresh from the spec for both painting and tooltips,
 * so the two agree on positions. The brand painters look their file up in the assets folder at
 * each paint and draw a lettered fallback when it is missing or unreadable.
 */
#include "widgets/avatar.h"

#include "l10n/l10n.h"
#include "toolkit/emoji_text.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/kit_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QToolTip>

#include <array>
#include <cmath>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

// White on dark fills, near-black on light ones: whichever reads better.
QColor inkOn(const QColor &fill) {
    // Undoes the sRGB transfer curve, because the luminance weights below apply to linear light.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double luminance =
        0.2126 * linear(fill.redF()) + 0.7152 * linear(fill.greenF()) + 0.0722 * linear(fill.blueF());
    // At a luminance of 0.179 white and black contrast equally with the fill: (0.179 + 0.05)
    // squared is about 1.05 * 0.05. The amber badge 0xFFB26A00 comes to about 0.198 and so gets
    // the dark ink.
    return luminance > 0.179 ? QColor(0xFF1A1C1E) : QColor(Qt::white);
}

// Cuts at a grapheme boundary, so a surrogate pair or a letter with combining marks stays whole.
// The finder gives -1 when there is no further boundary, as in an empty word, and then the whole
// word is returned.
QString firstGrapheme(const QString &word) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end < 0 ? word.size() : end);
}

// The avatar may be destroyed while the bytes are awaited, so it is held by a QPointer and tested
// before the callback runs. The parameters are taken by value because they must live on in the
// coroutine after the caller has returned. The callback also runs after a failure, with empty
// bytes.
QCoro::Task<> loadPicture(QPointer<Avatar> avatar, KitState *state, bool group, qint64 id, qint64 version,
                          std::function<void(Avatar *, const QByteArray &)> done) {
    QByteArray bytes;
    try {
        if (group)
            bytes = co_await state->groupAvatarBytes(id, version);
        else
            bytes = co_await state->avatarBytes(id, version);
    } catch (...) {
        bytes.clear();  // a failed load leaves the initials in place
    }
    if (avatar)
        done(avatar, bytes);
}

} // namespace

// Words after the second are ignored: "  anna  maria lopez " gives "AM". Upper-casing comes last
// and can lengthen the result, as "ß" becomes "SS".
QString avatarInitials(const QString &name) {
    const QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    QString initials = firstGrapheme(words[0]);
    if (words.size() > 1)
        initials += firstGrapheme(words[1]);
    return initials.toUpper();
}

// The sums rely on unsigned 32-bit wrap-around. Outer spaces are trimmed first, but letter case
// and inner spaces count. "A" ends with its low three bits at zero and gives index 0.
int avatarColorIndex(const QString &name) {
    quint32 hash = 0;
    for (const QChar unit : name.trimmed()) {
        hash += unit.unicode();
        hash += hash << 10;
        hash ^= hash >> 6;
    }
    hash += hash << 3;
    hash ^= hash >> 11;
    hash += hash << 15;
    hash &= 0x3FFFFFFF;
    // A blank name hashes to 0, which is raised to 1, so it takes palette entry 1.
    if (hash == 0)
        hash = 1;
    return static_cast<int>(hash % 8);
}

QColor avatarColor(const QString &name) {
    // The index is a position in this array: reordering entries recolours existing names, and the
    // length must match the modulo in avatarColorIndex.
    static const std::array<QRgb, 8> colors{0xFF9B1B30, 0xFF1B5E9B, 0xFF2E7D32, 0xFF6A1B9A,
                                            0xFFC75B12, 0xFF00796B, 0xFF5D4037, 0xFF455A64};
    return QColor::fromRgba(colors[static_cast<std::size_t>(avatarColorIndex(name))]);
}

namespace {

// A static inside a function is built on first use, so the setting can be reached at any point of
// start-up.
QString &assetsFolderSetting() {
    static QString folder;
    return folder;
}

} // namespace

QString brandAssetsFolder() {
    const QString &folder = assetsFolderSetting();
    // An empty setting selects the default beside the program, so setting an empty folder goes
    // back to it.
    return folder.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app_assets"))
                            : folder;
}

// Widgets are not told of the change; they pick the new folder up at their next paint.
void setBrandAssetsFolder(const QString &folder) { assetsFolderSetting() = folder; }

QString brandAssetPath(const QString &relative) {
    const QString path = QDir(brandAssetsFolder()).filePath(relative);
    return QFileInfo::exists(path) ? path : QString();
}

Avatar::Avatar(AvatarSpec spec, QWidget *parent) : QWidget(parent), _spec(std::move(spec)) {
    // Rounded up so that a fractional diameter still fits: radius 17.3 gives 34.6 and a side of
    // 35.
    const int side = static_cast<int>(std::ceil(_spec.radius * 2));
    setFixedSize(side, side);
    setAccessibleName(_spec.name);
    if (_spec.onTap)
        setCursor(Qt::PointingHandCursor);
    // Each state change runs refresh again; the key kept by load stops this from fetching the same
    // picture repeatedly.
    if (KitState *state = KitState::current())
        connect(state, &KitState::changed, this, &Avatar::refresh);
    refresh();
}

// Chooses the picture's source in order of precedence: a photo in the spec, then nothing for the
// system face or without a state, then the group's picture, then the user's. A group without a
// conversation id falls through to the user id.
void Avatar::refresh() {
    if (!_spec.picture.isNull()) {
        _picture = _spec.picture;
        return;
    }
    KitState *state = KitState::current();
    if (_spec.system || !state)
        return;
    if (_spec.group && _spec.conversationId) {
        load(true, *_spec.conversationId, state->groupAvatarVersion(*_spec.conversationId));
    } else if (_spec.userId) {
        qint64 version = state->avatarVersionOf(*_spec.userId);
        // A version below 1 means the state knows none, so the spec's version stands in; if that
        // is missing too, load gets 0 and returns at once.
        if (version < 1)
            version = _spec.avatarVersion.value_or(0);
        load(false, *_spec.userId, version);
    }
}

void Avatar::load(bool group, qint64 id, qint64 version) {
    if (version < 1)
        return;
    // The group flag is part of the key because a user and a conversation may share the same
    // number.
    const QString key = QStringLiteral("%1:%2:%3").arg(group).arg(id).arg(version);
    if (key == _loadedKey)
        return;
    // Must be stored before the load starts: the coroutine runs at once up to its first suspension
    // and could finish inside this call, and its callback compares the keys.
    _loadedKey = key;
    loadPicture(this, KitState::current(), group, id, version, [key](Avatar *avatar, const QByteArray &bytes) {
        // A newer request has replaced this one, so its late answer is dropped and cannot
        // overwrite the newer picture.
        if (avatar->_loadedKey != key)
            return;
        QPixmap picture;
        // Empty or undecodable bytes leave whatever is shown now.
        if (!bytes.isEmpty() && picture.loadFromData(bytes)) {
            avatar->_picture = picture;
            avatar->update();
        }
    });
}

QList<Avatar::Badge> Avatar::badges() const {
    const Theme &theme = Theme::current();
    const QLocale locale = this->locale();
    // Badges grow with the avatar within limits: radius 10 gives 14, radius 20 gives 16 and radius
    // 40 gives 26.
    const qreal size = std::clamp(0.8 * _spec.radius, 14.0, 26.0);
    const qreal side = _spec.radius * 2;
    QList<Badge> list;
    if (_spec.ephemeral)
        list << Badge{QRectF(0, side - size, size, size), QStringLiteral("timer"), theme.color(ColorRole::primary),
                      l10n::tr(locale, QStringLiteral("ephemeral_messages"))};
    // An unset optional equals neither true nor false, so an unknown verification draws no badge.
    if (_spec.verified == true)
        list << Badge{QRectF(side - size, 0, size, size), QStringLiteral("check"), e2eeGreen(theme),
                      l10n::tr(locale, QStringLiteral("e2ee_verified"))};
    else if (_spec.verified == false)
        list << Badge{QRectF(side - size, 0, size, size), QStringLiteral("question_mark"), QColor(0xFFB26A00),
                      l10n::tr(locale, QStringLiteral("e2ee_not_verified"))};
    // The online dot has no icon and no explanation; the paint and tooltip code skip those empty
    // strings.
    if (_spec.online == true)
        list << Badge{QRectF(side - size, side - size, size, size), QString(), QColor(0xFF2E7D32), QString()};
    return list;
}

void Avatar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, _spec.radius * 2, _spec.radius * 2);
    QPainterPath clip;
    clip.addEllipse(circle);
    if (_spec.system) {
        paintQuorinFace(painter, circle, QuorinFace::system, false);
    } else if (!_picture.isNull()) {
        painter.save();
        painter.setClipPath(clip);
        // Covers the circle without distortion and centres the overflow: at radius 20, a 400 by
        // 200 photo becomes 80 by 40 and starts at x = -20.
        const QSizeF scaled = _picture.size().scaled(circle.size().toSize(), Qt::KeepAspectRatioByExpanding);
        painter.drawPixmap(QRectF(QPointF((circle.width() - scaled.width()) / 2, (circle.height() - scaled.height()) / 2), scaled),
                           _picture, _picture.rect());
        // The circular clip has to go before the badges are drawn, since they sit in the corners
        // of the square and would be cut off.
        painter.restore();
    } else {
        painter.fillPath(clip, avatarColor(_spec.name));
        if (_spec.group) {
            toolkit::paintIcon(painter, circle.adjusted(_spec.radius * 0.45, _spec.radius * 0.45, -_spec.radius * 0.45,
                                                        -_spec.radius * 0.45),
                               QStringLiteral("group"), Qt::white);
        } else {
            QFont font = Theme::current().font(toolkit::TextStyle::titleMedium);
            font.setPixelSize(std::max(8, static_cast<int>(_spec.radius * 0.8)));
            font.setWeight(QFont::DemiBold);
            toolkit::drawCentredText(painter, circle, avatarInitials(_spec.name), font, Qt::white);
        }
    }
    for (const Badge &badge : badges()) {
        // The outline in the surface colour sets the badge apart from the picture beneath it.
        painter.setPen(QPen(Theme::current().color(ColorRole::surface), 1.5));
        painter.setBrush(badge.fill);
        painter.drawEllipse(badge.box);
        if (!badge.icon.isEmpty())
            toolkit::paintIcon(painter, badge.box.adjusted(2.5, 2.5, -2.5, -2.5), badge.icon, inkOn(badge.fill));
    }
}

bool Avatar::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (const Badge &badge : badges()) {
            if (!badge.explanation.isEmpty() && badge.box.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), badge.explanation, this);
                return true;
            }
        }
        QToolTip::hideText();
        // Ignoring the event while returning true lets Qt offer the tooltip to the parent widget
        // when no badge is under the pointer.
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void Avatar::mouseReleaseEvent(QMouseEvent *event) {
    // Releasing outside the avatar cancels the tap.
    if (_spec.onTap && rect().contains(event->position().toPoint()))
        _spec.onTap();
    else
        QWidget::mouseReleaseEvent(event);
}

QuorinAvatar::QuorinAvatar(int size, bool seasonal, QuorinFace face, QWidget *parent)
    : QWidget(parent), _seasonal(seasonal), _face(face) {
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Velmora"));
}

void QuorinAvatar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintQuorinFace(painter, QRectF(rect()), _face, _seasonal);
}

void paintQuorinFace(QPainter &painter, const QRectF &box, QuorinFace face, bool seasonal) {
    const KitState *state = KitState::current();
    // Of the three faces, just the app's has a seasonal picture.
    const bool season = face == QuorinFace::app && seasonal && state && state->christmas();
    QString file;
    switch (face) {
    case QuorinFace::app: file = season ? QStringLiteral("velmora-avatar-noel.jpg") : QStringLiteral("velmora-avatar.jpg"); break;
    case QuorinFace::assistant: file = QStringLiteral("velmora-assistant.jpg"); break;
    case QuorinFace::system: file = QStringLiteral("velmora-systeme.jpg"); break;
    }
    // The clip, hints, font and pen set here are undone at the end, because Avatar goes on
    // painting its badges with the same painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(box);
    painter.setClipPath(circle);
    const QString path = brandAssetPath(QStringLiteral("assets/branding/") + file);
    const QPixmap picture = path.isEmpty() ? QPixmap() : QPixmap(path);
    if (!picture.isNull()) {
        painter.drawPixmap(box.toRect(), picture.scaled(box.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    } else {
        // Without the picture: the brand's initial on the primary colour.
        const Theme &theme = Theme::current();
        painter.fillPath(circle, theme.color(ColorRole::primary));
        QFont font = theme.font(toolkit::TextStyle::titleLarge);
        font.setPixelSize(std::max(8, static_cast<int>(box.height() * 0.5)));
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(theme.color(ColorRole::onPrimary));
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("V"));
    }
    painter.restore();
}

QuorinArt::QuorinArt(int size, bool full, std::optional<bool> seasonal, bool rounded, QWidget *parent)
    : QWidget(parent), _size(size), _full(full), _seasonal(seasonal), _rounded(rounded) {
    setAccessibleName(QStringLiteral("Velmora"));
    if (full) {
        // The full picture takes the width its layout gives and derives its height from it; the
        // tile keeps a fixed square.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    } else {
        setFixedSize(size, size);
    }
}

// The factor is 115 / 212, so a width of 420 gives 227.8, rounded to 228.
int QuorinArt::heightForWidth(int width) const { return static_cast<int>(std::round(width * 0.5424528301886793)); }

QSize QuorinArt::sizeHint() const { return _full ? QSize(_size, heightForWidth(_size)) : QSize(_size, _size); }

void QuorinArt::paintEvent(QPaintEvent *) {
    const KitState *state = KitState::current();
    // An explicit choice wins over the season, whether it is true or false.
    const bool season = _seasonal.value_or(state && state->christmas());
    const Theme &theme = Theme::current();
    // The full picture varies by theme and season, so a light theme in season asks for
    // velmora-full-clair-noel.webp; the tile varies by season alone.
    const QString file = _full ? QStringLiteral("velmora-full") + (theme.dark() ? QString() : QStringLiteral("-clair")) +
                                     (season ? QStringLiteral("-noel") : QString()) + QStringLiteral(".webp")
                               : QStringLiteral("velmora-tile") + (season ? QStringLiteral("-noel") : QString()) +
                                     QStringLiteral(".png");
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath box;
    const qreal corner = _rounded ? width() * 0.06 : 0;
    box.addRoundedRect(QRectF(rect()), corner, corner);
    if (_topCorners > 0) {
        QPainterPath top;
        // The rounded shape reaches below the widget by its own radius, so its lower curves fall
        // outside and the intersection rounds the top corners alone.
        top.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, _topCorners), _topCorners, _topCorners);
        box = box.intersected(top);
    }
    painter.setClipPath(box);
    const QString path = brandAssetPath(QStringLiteral("assets/branding/") + file);
    const QPixmap picture = path.isEmpty() ? QPixmap() : QPixmap(path);
    if (!picture.isNull()) {
        const QPixmap cover = picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // The cover is at least as large as the widget, so these offsets are zero or negative and
        // crop both sides evenly.
        painter.drawPixmap(QPoint((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover);
        return;
    }
    // Without the picture: the brand's colours and its name.
    painter.fillPath(box, theme.color(ColorRole::primaryContainer));
    QFont font = theme.font(toolkit::TextStyle::titleLarge);
    font.setPixelSize(std::max(10, height() / (_full ? 4 : 3)));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(theme.color(ColorRole::onPrimaryContainer));
    painter.drawText(rect(), Qt::AlignCenter, _full ? QStringLiteral("Velmora") : QStringLiteral("V"));
}
