/*
 * Builds the new-chat sheet and the page that slides it into view. State changes and edits of the
 * search text both lead to rebuild, which computes the lines anew and leaves it to the model to
 * find what differs; the letter bar and the jumps then work from the model's lines. Closing and
 * the action rows queue their navigation on the router, since it may destroy the sheet whose code
 * is still running. The page paints the backdrop and the sheet's rounded shape, and the screen is
 * a child laid over that shape, so both must use the same rectangle.
 */
#include "screens/new_chat/new_chat_screen.h"

#include "api/detached.h"
#include "screens/contacts/contacts_tabs.h"
#include "screens/home/chat_avatar_pictures.h"
#include "screens/home/chat_text.h"
#include "screens/new_chat/letter_bar.h"
#include "screens/new_chat/new_chat_list.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "state/device_settings.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/app_shell.h"
#include "widgets/chat_list_parts.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;
using toolkit::ColorRole;
using toolkit::Theme;

namespace {

constexpr int sheetRadius = 28;
constexpr int letterBarHeight = 405;  // 27 symbols of 15 px

} // namespace

NewChatScreen::NewChatScreen(AppState &state, toolkit::Router *router, QWidget *parent)
    : QWidget(parent), _state(state), _router(router) {
    setObjectName(QStringLiteral("new-chat-screen"));
    const Theme &theme = Theme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    // The title centred, the close button at the right.
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 4, 12, 4);
    auto *title = plainTextLabel(trIn(this, QStringLiteral("new_chat")), toolkit::TextStyle::titleMedium,
                                 ColorRole::onSurface);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    title->setObjectName(QStringLiteral("new-chat-title"));
    auto *closeButton = new RoundButton(QStringLiteral("close"), trIn(this, QStringLiteral("close")), false, header);
    closeButton->setObjectName(QStringLiteral("new-chat-close"));
    connect(closeButton, &QAbstractButton::clicked, this, &NewChatScreen::close);
    // A gap as wide as the button balances it; without the gap the title would sit left of centre
    // by half the button's width.
    headerRow->addSpacing(closeButton->sizeHint().width());
    headerRow->addWidget(title, 1);
    headerRow->addWidget(closeButton);
    column->addWidget(header);

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("new-chat-search"));
    _search->setPlaceholderText(trIn(this, QStringLiteral("search_contact")));
    _search->setAccessibleName(_search->placeholderText());
    _search->setClearButtonEnabled(true);
    // Qt offers no accessor for the clear button's action, so it is found by Qt's internal object
    // name. If that name ever differs, nothing matches and only the tooltip is missing.
    for (QAction *action : _search->findChildren<QAction *>())
        if (action->objectName() == QLatin1String("_q_qlineeditclearaction"))
            action->setToolTip(trIn(this, QStringLiteral("search_clear")));
    _search->addAction(toolkit::icon(QStringLiteral("search"), theme.color(ColorRole::onSurfaceVariant), 20),
                       QLineEdit::LeadingPosition);
    nameFieldIcons(_search);
    _search->setFixedHeight(48);
    QPalette searchColors = _search->palette();
    searchColors.setColor(QPalette::Text, theme.color(ColorRole::onSurface));
    searchColors.setColor(QPalette::PlaceholderText, theme.color(ColorRole::onSurfaceVariant));
    _search->setPalette(searchColors);
    // The radius of 24 is half the fixed height of 48, which makes the ends half circles; change
    // the two together.
    _search->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 24px; padding: 0 12px; "
                                          "background: %1; }")
                               .arg(theme.color(ColorRole::surfaceContainerHighest).name()));
    connect(_search, &QLineEdit::textChanged, this, &NewChatScreen::rebuild);
    auto *searchBox = new QWidget(this);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(16, 4, 16, 8);
    searchRow->addWidget(_search);
    column->addWidget(searchBox);

    _model = new NewChatModel(this);
    _list = new NewChatList(_model, this);
    auto *delegate = new NewChatDelegate(_list);
    delegate->setPictures(&ChatAvatarPictures::of(state));
    delegate->setTextScale(state.device().textScale());
    _list->setItemDelegate(delegate);
    _list->setBottomInset(16);
    _list->setAccessibleName(trIn(this, QStringLiteral("new_chat")));
    // Photos may arrive after the rows were painted. A repaint is enough, as the delegate asks for
    // the picture again and the arrived photo leads to a new cache key.
    connect(&ChatAvatarPictures::of(state), &ChatAvatarPictures::arrived, _list->viewport(), qOverload<>(&QWidget::update));
    connect(_list, &NewChatList::lineActivated, this, &NewChatScreen::open);
    column->addWidget(_list, 1);

    _letters = new LetterBar([this](const QString &symbol) { jumpTo(symbol); }, this);
    _list->viewport()->installEventFilter(this);

    connect(&state, &AppState::changed, this, &NewChatScreen::rebuild);
    // rebuild uses the search field, the model, the list and the letter bar, so the first call has
    // to wait until all four exist.
    rebuild();
}

NewChatScreen::~NewChatScreen() = default;

void NewChatScreen::showEvent(QShowEvent *event) {
    // A widget can be shown more than once, so the Back handler is added only when none is active.
    QWidget::showEvent(event);
    // Back first empties the search, then closes the sheet.
    if (!_back.active())
        _back = toolkit::BackDispatcher::of(this).add(
            [this] {
                // A hidden sheet answers false, leaving its search text and the route alone.
                if (!isVisible())
                    return false;
                if (!_search->text().isEmpty()) {
                    _search->clear();
                    return true;
                }
                close();
                return true;
            },
            toolkit::BackDispatcher::router + 1);
}

void NewChatScreen::rebuild() {
    NewChatInput input;
    input.contacts = _state.sortedContacts();
    input.frequent = _state.frequentContacts();
    input.search = _search->text();
    input.textScale = _state.device().textScale();
    _model->setLines(newChatLines(input, locale()));
    // Decided from the model's lines, so it must come after setLines.
    _letters->setVisible(newChatGrouped(_model->lines()));
    placeLetterBar();
}

// The offset is a distance in pixels, which fits the scroll bar because the list scrolls per pixel
// and not per item.
void NewChatScreen::jumpTo(const QString &symbol) {
    QScrollBar *bar = _list->verticalScrollBar();
    const qreal offset = newChatJumpOffset(_model->lines(), symbol);
    // The last groups can lie further down than the list can scroll: an offset of 900 with a
    // maximum of 700 stops at 700.
    bar->setValue(std::min(int(std::lround(offset)), bar->maximum()));
}

// `line` refers to the model's storage, so the queued push captures copies of the target and the
// router pointer, not the line or this screen.
void NewChatScreen::open(const NewChatLine &line) {
    if (line.kind == NewChatLine::Kind::action) {
        // Queued: the sheet may go with the navigation.
        QMetaObject::invokeMethod(
            _router, [router = _router, target = line.target] { router->push(target); }, Qt::QueuedConnection);
        return;
    }
    if (line.kind == NewChatLine::Kind::contact)
        runDetached(openChatWith(this, _state, _router, line.user.id), lcState(), "new chat: ");
}

// Shared by the close button, Back and a click on the dimmed part. The queued call captures only
// the router, so it can run after the sheet is gone; with the router as its context, it is dropped
// if the router is destroyed first.
void NewChatScreen::close() {
    QMetaObject::invokeMethod(
        _router,
        [router = _router] {
            if (!router->pop())
                router->go(QStringLiteral("/"));
        },
        Qt::QueuedConnection);
}

bool NewChatScreen::eventFilter(QObject *watched, QEvent *event) {
    // The list's viewport has its size only once the layout has placed the list.
    if (watched == _list->viewport() && event->type() == QEvent::Resize)
        placeLetterBar();
    // The resize is only observed; the event still goes on to the viewport.
    return QWidget::eventFilter(watched, event);
}

void NewChatScreen::placeLetterBar() {
    // Over the list's right edge, centred in the room between its top and the bottom inset
    // (the viewport stops there).
    const QWidget *viewport = _list->viewport();
    // The bar is a child of the screen, not of the list, so the viewport's corner is mapped into
    // the screen's coordinates.
    const QRect room = QRect(viewport->mapTo(this, QPoint()), viewport->size());
    // In a room of 600 px the bar is 405 high and starts 97 px down; in one of 300 px it shrinks
    // to fill the whole height.
    const int height = std::min(room.height(), letterBarHeight);
    _letters->setGeometry(room.right() - _letters->width() - 2, room.top() + (room.height() - height) / 2,
                          _letters->width(), height);
    _letters->raise();
}

NewChatPage::NewChatPage(AppState &state, toolkit::Router *router, QPixmap beneath, QWidget *parent)
    : QWidget(parent), _beneath(std::move(beneath)), _sheet(new NewChatScreen(state, router, this)) {
    setObjectName(QStringLiteral("new-chat-page"));
}

QRect NewChatPage::sheetRect(QSize page) {
    if (railLayout(page)) {
        // At least 24 px stay free above and below, up to a height of 760. A wide page of 1200 by
        // 700 gives a panel 652 high at x 340, y 24.
        const int height = std::min(page.height() - 48, 760);
        return {(page.width() - 520) / 2, (page.height() - height) / 2, 520, height};
    }
    // A page lower than 500 px gives up the strip at the top; the sheet then covers all of it, and
    // no dimmed part is left to click.
    const int top = page.height() < 500 ? 0 : 10;
    return {0, top, page.width(), page.height() - top};
}

// The slide is stored so that paintEvent and later resizes use the same offset: 0.5 moves a 600 px
// sheet down by 300. The update is needed because the sheet's background is painted by the page
// and would otherwise stay behind.
void NewChatPage::place(qreal slide) {
    _slide = slide;
    QRect box = sheetRect(size());
    box.translate(0, int(std::lround(slide * box.height())));
    _sheet->setGeometry(box);
    update();
}

void NewChatPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Reusing the current slide keeps a resize during the animation from making the sheet jump.
    place(_slide);
}

void NewChatPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only the first showing slides in; on later ones the sheet stays where it is.
    if (_entered)
        return;
    _entered = true;
    // Puts the sheet at the animation's start at once, so that it does not flash in its final
    // place.
    place(1);
    toolkit::motion::animate(
        this, 1.0, 0.0, 320ms, [this](const QVariant &value) { place(value.toReal()); }, QEasingCurve::OutCubic);
}

void NewChatPage::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    if (_beneath.isNull()) {
        painter.fillRect(rect(), theme.color(ColorRole::surface));
    } else {
        // Drawn into the page's rectangle, the picture is stretched to cover the page even if the
        // window has changed size since it was taken.
        painter.drawPixmap(rect(), _beneath);
        painter.fillRect(rect(), QColor(0, 0, 0, int(0.54 * 255)));
    }
    // The same rectangle as in place(); if the two differed, the content would drift off its
    // background.
    QRect box = sheetRect(size());
    box.translate(0, int(std::lround(_slide * box.height())));
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath sheet;
    const bool wide = railLayout(size());
    // In the narrow layout the shape runs one radius, 28 px, past the page's bottom, so its lower
    // corners are cut off and the sheet ends straight. The centred panel keeps all four corners
    // round.
    sheet.addRoundedRect(wide ? QRectF(box) : QRectF(box).adjusted(0, 0, 0, sheetRadius), sheetRadius, sheetRadius);
    painter.fillPath(sheet, theme.color(ColorRole::surfaceContainerLow));
}

// Tested against the resting place, not the sliding one, so a click where the sheet is about to
// arrive does not close it.
void NewChatPage::mousePressEvent(QMouseEvent *event) {
    // The dimmed part closes the sheet.
    if (!sheetRect(size()).contains(event->position().toPoint())) {
        event->accept();
        _sheet->close();
        return;
    }
    QWidget::mousePressEvent(event);
}
