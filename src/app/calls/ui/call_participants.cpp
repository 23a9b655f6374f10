/*
 * Builds one widget per participant and positions these tiles by hand instead of through a layout.
 * The tiles are made once in the constructor, in the order given, and a resize only moves them.
 * Measuring and placing walk the same rows with the same column count and gaps, so a change to one
 * walk must be made in the other too, or rows would be cut off or leave empty space.
 */
#include "calls/ui/call_participants.h"

#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/elided_label.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

constexpr int participantWidth = 84;
constexpr int participantGap = 8;
constexpr int participantRowGap = 12;
constexpr int participantAvatarRadius = 28;

// The crossed-out microphone on its round badge, at the avatar's lower right.
class CallMutedMark final : public QWidget {
public:
    explicit CallMutedMark(QWidget *parent) : QWidget(parent) {
        setFixedSize(22, 22);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(ColorRole::surfaceContainerHighest));
        painter.drawEllipse(QRectF(rect()));
        toolkit::paintIcon(painter, QRectF(rect()).adjusted(4, 4, -4, -4), QStringLiteral("mic_off"),
                           theme.color(ColorRole::error));
    }
};

// The tile is a child of the parent, which owns it. Name, mute and link state are read once here,
// so showing a change in them takes a new tile.
QWidget *makeParticipantTile(const CallParticipantTile &tile, QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("call-participant-%1").arg(tile.userId));
    box->setFixedWidth(participantWidth);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    AvatarSpec spec;
    spec.name = tile.avatarName;
    spec.radius = participantAvatarRadius;
    spec.userId = tile.userId;
    auto *avatar = new Avatar(spec, box);
    avatar->setFocusPolicy(Qt::NoFocus);
    // A widget's graphics effect also covers its children, so the muted mark added below fades
    // together with the avatar.
    if (!tile.linkText.isEmpty()) {
        auto *half = new QGraphicsOpacityEffect(avatar);
        half->setOpacity(0.5);
        avatar->setGraphicsEffect(half);
    }
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    if (tile.muted) {
        auto *mark = new CallMutedMark(avatar);
        // With radius 28 and a 22 px mark both coordinates are 56 - 22 + 2 = 36, so the mark ends
        // at 58, two pixels past the avatar's diameter.
        mark->move(2 * participantAvatarRadius - mark->width() + 2, 2 * participantAvatarRadius - mark->height() + 2);
    }
    const Theme &theme = Theme::current();
    auto *name = new ElidedLabel(tile.label, box);
    name->setFont(theme.font(TextStyle::bodySmall));
    name->setColor(theme.color(ColorRole::onSurface));
    name->setAlignment(Qt::AlignHCenter);
    column->addWidget(name);
    QString spoken = tile.label;
    if (!tile.linkText.isEmpty()) {
        auto *line = new ElidedLabel(tile.linkText, box);
        line->setFont(theme.font(TextStyle::labelSmall));
        line->setColor(theme.color(ColorRole::onSurfaceVariant));
        line->setAlignment(Qt::AlignHCenter);
        column->addWidget(line);
        spoken += QStringLiteral(", ") + tile.linkText;
    }
    box->setAccessibleName(spoken);
    return box;
}

} // namespace

CallParticipants::CallParticipants(const QList<CallParticipantTile> &tiles, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("call-participants"));
    for (const CallParticipantTile &tile : tiles)
        _tiles.append(makeParticipantTile(tile, this));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// A row of n tiles needs n * 84 + (n - 1) * 8 pixels; adding one gap to the width turns this into
// a division by 92. A width of 268 gives 276 / 92 = 3 columns, 267 gives 2. The result is at least
// 1, because the row loops step by it and would not advance on 0.
int CallParticipants::perRow(int width) const { return std::max(1, (width + participantGap) / (participantWidth + participantGap)); }

int CallParticipants::heightForWidth(int width) const {
    if (_tiles.isEmpty())
        return 0;
    const int columns = perRow(width);
    int height = 0;
    for (int start = 0; start < _tiles.size(); start += columns) {
        // A tile with a link line is taller than one without, so each row takes the height of its
        // tallest tile.
        int rowHeight = 0;
        for (int i = start; i < std::min<int>(start + columns, _tiles.size()); ++i)
            rowHeight = std::max(rowHeight, _tiles[i]->sizeHint().height());
        height += (start > 0 ? participantRowGap : 0) + rowHeight;
    }
    return height;
}

// Asks for all tiles in a single row: 3 tiles give 3 * 92 - 8 = 268. No tiles would give -8, which
// the max lifts to 84.
QSize CallParticipants::sizeHint() const {
    const int width = int(_tiles.size()) * (participantWidth + participantGap) - participantGap;
    return {std::max(width, participantWidth), heightForWidth(std::max(width, participantWidth))};
}

QSize CallParticipants::minimumSizeHint() const { return {participantWidth, heightForWidth(participantWidth)}; }

void CallParticipants::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void CallParticipants::place() {
    const int columns = perRow(width());
    int top = 0;
    for (int start = 0; start < _tiles.size(); start += columns) {
        const int count = std::min<int>(columns, _tiles.size() - start);
        const int rowWidth = count * participantWidth + (count - 1) * participantGap;
        // Each row is centred by its own width, which matters for a last row with fewer tiles: 2
        // tiles take 176, so in a width of 268 they start at 46.
        int left = (width() - rowWidth) / 2;
        int rowHeight = 0;
        for (int i = start; i < start + count; ++i) {
            const int tileHeight = _tiles[i]->sizeHint().height();
            _tiles[i]->setGeometry(left, top, participantWidth, tileHeight);
            left += participantWidth + participantGap;
            rowHeight = std::max(rowHeight, tileHeight);
        }
        top += rowHeight + participantRowGap;
    }
}
