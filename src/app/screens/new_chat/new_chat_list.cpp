/*
 * Holds the rows of the new-chat list, paints them and turns clicks and keys into one activation
 * signal. The model keeps the lines together with a key-to-row index; the delegate reads whole
 * lines straight from the model, past data(), which serves just the text roles. A line's kind
 * decides both how it is drawn and whether it can be activated. Avatars and badge pills are
 * rendered from real widgets into cached pixmaps, so that a repaint mostly copies pictures and
 * draws text. The casts to NewChatModel are unchecked, so the view and the delegate work with that
 * model alone.
 */
#include "screens/new_chat/new_chat_list.h"

#include "screens/home/chat_avatar_pictures.h"
#include "screens/new_chat/new_chat_list_accessible.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/level_tag.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

constexpr int sideMargin = 16;
// Width of the column at the card's left that holds the icon or avatar; the texts and the hairline
// begin where it ends.
constexpr int leadColumn = 72;
constexpr qreal cardRadius = 22;

// The size is in pixels, so the text scale has to be applied by hand: 15 at a scale of 1.5 gives
// 22.5, rounded to 23. The floor of 1 is there because QFont refuses a pixel size of zero or less.
QFont pixelFont(int pixels, QFont::Weight weight, qreal scale) {
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, int(std::lround(pixels * scale))));
    font.setWeight(weight);
    return font;
}

// A widget drawn without its background, so that the card's shows through.
QPixmap rendered(QWidget &widget) {
    // The pixmap is allocated in device pixels and then told its ratio: at a ratio of 2 a 48 px
    // widget gets 96 px of detail and is still drawn 48 px wide.
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap picture(widget.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined contents, which would show wherever the widget paints nothing.
    picture.fill(Qt::transparent);
    widget.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

} // namespace

// Compares the keys position by position to choose between updating single rows and a reset. The
// same keys in the same order leave the indexes valid, so the current row survives a change of
// presence or name; a reset makes the view drop it.
void NewChatModel::setLines(QList<NewChatLine> lines) {
    // The sizes are compared first, since this form of std::equal would read past the end of a
    // shorter _lines.
    const bool sameRows = lines.size() == _lines.size() &&
                          std::equal(lines.cbegin(), lines.cend(), _lines.cbegin(),
                                     [](const NewChatLine &a, const NewChatLine &b) { return a.key == b.key; });
    if (!sameRows) {
        beginResetModel();
        _lines = std::move(lines);
        // The index is rebuilt before endResetModel, because whoever reacts to the reset may call
        // rowOf at once. Should a key occur twice, its last row wins.
        _rows.clear();
        for (int row = 0; row < _lines.size(); ++row)
            _rows.insert(_lines[row].key, row);
        endResetModel();
        return;
    }
    // The keys and their positions are unchanged here, so _rows stays right without an update.
    for (int row = 0; row < lines.size(); ++row) {
        if (lines[row] == _lines[row])
            continue;
        _lines[row] = std::move(lines[row]);
        Q_EMIT dataChanged(index(row), index(row));
    }
}

// -1 means that the key is not in the list; the accessible items take it as the sign that their
// line has gone.
int NewChatModel::rowOf(const QString &key) const { return _rows.value(key, -1); }

QVariant NewChatModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= _lines.size())
        return {};
    const NewChatLine &line = _lines[index.row()];
    // A contact's text comes from its user record, not from `text`. Typing letters in the view
    // searches DisplayRole, so this also lets the keyboard find contacts by name.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return line.kind == NewChatLine::Kind::contact ? line.user.displayName : line.text;
    return {};
}

Qt::ItemFlags NewChatModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    const NewChatLine::Kind kind = _lines[index.row()].kind;
    // The other kinds get no flags at all: the arrow keys pass over them and activateRow turns
    // them away.
    if (kind == NewChatLine::Kind::action || kind == NewChatLine::Kind::contact)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::NoItemFlags;
}

void NewChatDelegate::setPictures(ChatAvatarPictures *pictures) { _pictures = pictures; }

QSize NewChatDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = static_cast<const NewChatModel *>(index.model());
    // Rounded up so that a fractional extent is never cut: 56.4 becomes 57 px.
    return {option.rect.width(), int(std::ceil(model->line(index.row()).extent))};
}

// Text-only lines are drawn here on the bare list, the others by paintCard. The view uses one
// painter for all the rows, so save and restore keep this row's font, pen and render hint from
// leaking into the next.
void NewChatDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = static_cast<const NewChatModel *>(index.model());
    const NewChatLine &line = model->line(index.row());
    const Theme &theme = Theme::current();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect box = option.rect;
    switch (line.kind) {
    case NewChatLine::Kind::title: {
        painter->setFont(pixelFont(15, QFont::Bold, _scale));
        painter->setPen(theme.color(ColorRole::onSurfaceVariant));
        // The 20 px come off the top only, which moves the title towards the rows below it: in a
        // 50 px line its middle lies at 35, not 25.
        const QRect text = box.adjusted(32, 20, -sideMargin, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(line.text, Qt::ElideRight, text.width()));
        break;
    }
    case NewChatLine::Kind::empty: {
        painter->setFont(pixelFont(15, QFont::Normal, _scale));
        painter->setPen(theme.color(ColorRole::onSurfaceVariant));
        painter->drawText(box.adjusted(32, 0, -32, 0), Qt::AlignCenter | Qt::TextWordWrap, line.text);
        break;
    }
    default:
        // A selected row counts as focused only while the list has the keyboard focus, so its tint
        // goes when the user moves to another widget.
        paintCard(*painter, box, line, option.state.testFlag(QStyle::State_MouseOver),
                  option.state.testFlag(QStyle::State_HasFocus) ||
                      (option.state.testFlag(QStyle::State_Selected) && option.widget && option.widget->hasFocus()));
    }
    painter->restore();
}

// Draws one row's slice of a card: the fill, the tint, the hairline, then the lead column and the
// texts. Each slice fills the full height of its box, so neighbouring rows join into one card
// without gaps.
void NewChatDelegate::paintCard(QPainter &painter, const QRect &box, const NewChatLine &line, bool hovered,
                                bool focused) const {
    const Theme &theme = Theme::current();
    const QRectF card = QRectF(box).adjusted(sideMargin, 0, -sideMargin, 0);
    // Rounded at the top of the card's first row and at the bottom of its last.
    QPainterPath outline;
    const qreal top = line.first ? cardRadius : 0;
    const qreal bottom = line.last ? cardRadius : 0;
    outline.moveTo(card.left(), card.top() + top);
    // Angles run counter-clockwise from three o'clock, so 180 with a sweep of -90 goes clockwise
    // from the left edge to the top. With a radius of 0 the arcs vanish and the lines meet at the
    // corners, so middle rows come out as plain rectangles.
    outline.arcTo(QRectF(card.left(), card.top(), 2 * top, 2 * top), 180, -90);
    outline.lineTo(card.right() - top, card.top());
    outline.arcTo(QRectF(card.right() - 2 * top, card.top(), 2 * top, 2 * top), 90, -90);
    outline.lineTo(card.right(), card.bottom() - bottom);
    outline.arcTo(QRectF(card.right() - 2 * bottom, card.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    outline.lineTo(card.left() + bottom, card.bottom());
    outline.arcTo(QRectF(card.left(), card.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    outline.closeSubpath();
    painter.fillPath(outline, theme.color(ColorRole::surfaceContainerHigh));
    if (hovered || focused) {
        // The tint is laid over the fill along the same outline, so it keeps the rounded corners.
        // A row both hovered and focused takes the stronger focus tint, not the sum of the two.
        QColor state = theme.color(ColorRole::onSurface);
        state.setAlphaF(focused ? 0.12 : 0.08);
        painter.fillPath(outline, state);
    }
    if (!line.last) {
        QColor hairline = theme.color(ColorRole::outlineVariant);
        hairline.setAlphaF(0.7);
        // The hairline lies within the last 0.6 px of this row's own box; drawn lower, it could be
        // covered by the next row's fill.
        painter.fillRect(QRectF(card.left() + leadColumn, card.bottom() - 0.6, card.width() - leadColumn - 16, 0.6),
                         hairline);
    }
    const QRectF lead(card.left(), card.top(), leadColumn, card.height());
    const QRectF texts = QRectF(card).adjusted(leadColumn, 0, -16, 0);
    if (line.kind == NewChatLine::Kind::action) {
        const QPixmap icon = toolkit::icon(line.icon, theme.color(ColorRole::primary), 27).pixmap(27, 27);
        // 13.5 is half of the 27 px icon. The column's middle is 36 px from the card's edge, so
        // the icon spans 22.5 to 49.5.
        painter.drawPixmap(QPointF(lead.center().x() - 13.5, lead.center().y() - 13.5), icon);
        painter.setFont(pixelFont(16, QFont::DemiBold, _scale));
        painter.setPen(theme.color(ColorRole::onSurface));
        painter.drawText(texts, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(line.text, Qt::ElideRight, int(texts.width())));
        return;
    }
    const QPixmap face = avatar(line.user);
    // The size in device pixels would push the avatar off centre on screens with a ratio above 1.
    const QSizeF faceSize = face.deviceIndependentSize();
    painter.drawPixmap(QPointF(lead.center().x() - faceSize.width() / 2, lead.center().y() - faceSize.height() / 2),
                       face);
    const QFont nameFont = pixelFont(16, QFont::DemiBold, _scale);
    const QFont statusFont = pixelFont(14, QFont::Normal, _scale);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF statusMetrics(statusFont);
    const bool withStatus = !line.user.status.isEmpty();
    // Name and status are centred as one block: heights of 20 and 17 with the 2 px gap make 39, so
    // y starts 19.5 above the middle. Without a status the name alone is centred.
    const qreal height = nameMetrics.height() + (withStatus ? statusMetrics.height() + 2 : 0);
    qreal y = texts.center().y() - height / 2;
    // The name, then its badge pill when the user has one.
    const QPixmap pill = badgePill(line.user.badge);
    // The pill and its 6 px gap are taken off before the name is elided, so a long name gives way
    // to the pill: of 200 px, a 24 px pill leaves 170 for the name.
    const qreal pillWidth = pill.isNull() ? 0 : pill.deviceIndependentSize().width() + 6;
    painter.setFont(nameFont);
    painter.setPen(theme.color(ColorRole::onSurface));
    const QString name = nameMetrics.elidedText(line.user.displayName, Qt::ElideRight, texts.width() - pillWidth);
    painter.drawText(QRectF(texts.left(), y, texts.width() - pillWidth, nameMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, name);
    // Measured from the name as elided, so the pill follows the text directly instead of standing
    // at the right edge.
    if (!pill.isNull())
        painter.drawPixmap(QPointF(texts.left() + nameMetrics.horizontalAdvance(name) + 6,
                                   y + (nameMetrics.height() - pill.deviceIndependentSize().height()) / 2),
                           pill);
    if (withStatus) {
        y += nameMetrics.height() + 2;
        painter.setFont(statusFont);
        painter.setPen(theme.color(ColorRole::onSurfaceVariant));
        painter.drawText(QRectF(texts.left(), y, texts.width(), statusMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         statusMetrics.elidedText(line.user.status, Qt::ElideRight, texts.width()));
    }
}

QPixmap NewChatDelegate::badgePill(const QString &badge) const {
    if (badge.isEmpty())
        return {};
    // The dark flag is part of the key so that a pill rendered in one mode is not reused in the
    // other.
    const QString key = QStringLiteral("badge|%1|%2").arg(badge).arg(Theme::current().dark());
    if (const auto found = _drawn.constFind(key); found != _drawn.constEnd())
        return *found;
    LevelTag tag(badge, {}, 11);
    // A widget that is never shown gets no size from a layout, so it must be sized before it is
    // rendered.
    tag.resize(tag.sizeHint());
    const QPixmap picture = rendered(tag);
    _drawn.insert(key, picture);
    return picture;
}

QPixmap NewChatDelegate::avatar(const UserInfo &user) const {
    // The QPointer turns null if the picture store is destroyed first; the avatar is then drawn
    // without a photo.
    QPixmap photo;
    if (_pictures)
        photo = _pictures->picture(false, user.id, user.avatarVersion);
    // Unknown presence counts as not online, and the spec's field then keeps its default.
    const bool online = user.online.value_or(false);
    // A change of name, presence, theme mode or photo leads to a new picture. A null photo has
    // cache key 0, so the avatar drawn while the photo was missing is not used again once it has
    // arrived.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(user.displayName)
                            .arg(user.id)
                            .arg(online)
                            .arg(Theme::current().dark())
                            .arg(photo.cacheKey());
    if (const auto found = _drawn.constFind(key); found != _drawn.constEnd())
        return *found;
    AvatarSpec spec;
    spec.name = user.displayName;
    spec.radius = 20;
    spec.userId = user.id;
    if (online)
        spec.online = true;
    spec.picture = photo;
    Avatar widget(spec);
    // 48 px square stands in when the widget offers no valid size hint.
    widget.resize(widget.sizeHint().isValid() ? widget.sizeHint() : QSize(48, 48));
    const QPixmap picture = rendered(widget);
    // Emptied as a whole, pills included, instead of tracking which entries are old; what is still
    // needed is rendered again at the next paint. Pixmaps already handed out stay valid, since
    // QPixmap shares its data.
    if (_drawn.size() > 512)
        _drawn.clear();
    _drawn.insert(key, picture);
    return picture;
}

NewChatList::NewChatList(NewChatModel *model, QWidget *parent) : QListView(parent) {
    // The initialiser of a static local runs once, so the factory is installed with the first list
    // and not again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(&NewChatListAccessible::factory);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("new-chat-list"));
    setModel(model);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // View and viewport stay unfilled so that the sheet's colour shows around the cards.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { activateRow(index.row()); });
}

// Clicks, keys and accessible presses all end here, so they share the same checks. Rows out of
// range and lines that are not enabled are ignored without a signal.
void NewChatList::activateRow(int row) {
    if (row < 0 || row >= lines()->rowCount())
        return;
    const QModelIndex index = model()->index(row, 0);
    if (!index.flags().testFlag(Qt::ItemIsEnabled))
        return;
    setCurrentIndex(index);
    // The signal carries a reference into the model, good only until the next setLines; a slot
    // must copy whatever it needs for longer.
    Q_EMIT lineActivated(lines()->line(row));
}

void NewChatList::focusRow(int row) {
    setCurrentIndex(model()->index(row, 0));
    setFocus(Qt::OtherFocusReason);
}

void NewChatList::keyPressEvent(QKeyEvent *event) {
    // Taken before the base class, which would use Space to select and Enter for its own
    // `activated` signal. Without a current row the keys still go there.
    const bool opens = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (opens && currentIndex().isValid()) {
        event->accept();
        activateRow(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}
