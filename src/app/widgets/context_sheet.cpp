/*
 * Shows a modal-looking page with a preview and a list of actions over a blurred picture of the
 * window, and awaits the choice. `showContextSheet` takes the picture first, builds the view
 * around it, fades it in and waits on the overlay host. Each way out ends in a value: a row
 * carries its action's key, the preview card gives "open", and a tap elsewhere gives an invalid
 * variant that becomes none. Taps are told apart by event propagation: cards accept their mouse
 * events, and whatever reaches the widget around them counts as beside the cards.
 */
#include "widgets/context_sheet.h"

#include "l10n/l10n.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/glass.h"
#include "widgets/overlay_choice_row.h"
#include "widgets/text_label.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

constexpr int kMaxWidth = 340;
// Divides both width and height, so the blur handles a sixteenth of the pixels; the blur's sigma
// is divided by it as well.
constexpr int kDownscale = 4;

QColor cardColor(const Theme &theme) {
    return theme.color(theme.dark() ? ColorRole::surfaceContainerHigh : ColorRole::surfaceContainerLowest);
}

// A rounded card in the sheet's colour around its content.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A tap on a card, beside its rows, is no tap on the barrier.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    // Without accepting it, the release would travel up to the widget holding the cards, whose
    // event filter would dismiss the sheet.
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(shape, cardColor(Theme::current()));
    }
};

// The preview's card: a tap closes the sheet with "open".
class PreviewCard : public Card {
public:
    explicit PreviewCard(QWidget *preview) {
        setObjectName(QStringLiteral("context-preview"));
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->addWidget(preview);
        // The preview's own controls must not react here; mouse events fall through to the card,
        // which treats the whole area as one target.
        preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The card that took the press also receives the release, wherever the pointer is by then.
        // Dragging off the card before letting go therefore cancels the tap.
        if (rect().contains(event->position().toPoint()))
            OverlayHost::finish(this, QStringLiteral("open"));
    }
};

// One action: the icon, then the label at 17 px; both in the error colour for a dangerous one.
class ActionRow : public OverlayChoiceRow {
public:
    // The key serves twice: as the value given to the base class for the choice, and as part of
    // the object name.
    explicit ActionRow(const SheetAction &action) : OverlayChoiceRow(action.key) {
        setObjectName(QStringLiteral("context-") + action.key);
        setAccessibleName(action.label);
        const Theme &theme = Theme::current();
        const ColorRole role = action.danger ? ColorRole::error : ColorRole::onSurface;
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(14);
        auto *icon = new QLabel;
        icon->setPixmap(toolkit::icon(action.icon, theme.color(role), 26).pixmap(26, 26));
        icon->setFixedSize(26, 26);
        line->addWidget(icon);
        QLabel *label = plainTextLabel(action.label, TextStyle::bodyLarge, role);
        QFont font = label->font();
        font.setPixelSize(17);
        label->setFont(font);
        // One line each: the card is as wide as its longest label, up to its largest width.
        label->setWordWrap(false);
        line->addWidget(label, 1);
    }
};

// The whole window: the blurred, tinted picture of what was behind, and the cards.
class ContextSheetView : public QWidget {
public:
    // Adding the preview to a card makes it part of this view's widget tree, so it is destroyed
    // along with the view.
    ContextSheetView(QImage backdrop, QWidget *preview, const QList<SheetAction> &actions)
        : _backdrop(std::move(backdrop)) {
        setObjectName(QStringLiteral("context-sheet"));
        const Theme &theme = Theme::current();
        // The alphas are out of 255: about 35 % black in the dark theme and 25 % white in the
        // light one.
        _tint = theme.dark() ? QColor(0, 0, 0, 89) : QColor(255, 255, 255, 64);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *cards = new QWidget;
        cards->setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(cards);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(12);
        auto *previewCard = new PreviewCard(preview);
        previewCard->setMaximumWidth(kMaxWidth);
        column->addWidget(previewCard, 0, Qt::AlignLeft);
        auto *actionCard = new Card;
        actionCard->setObjectName(QStringLiteral("context-actions"));
        actionCard->setMaximumWidth(kMaxWidth);
        auto *rows = new QVBoxLayout(actionCard);
        rows->setContentsMargins(0, 6, 0, 6);
        rows->setSpacing(0);
        for (const SheetAction &action : actions)
            rows->addWidget(new ActionRow(action));
        column->addWidget(actionCard, 0, Qt::AlignLeft);
        column->addStretch();
        // The minimum works out as min(340, 280) = 280, so both cards stay between 280 and 340 px
        // wide. The cast gives the braced list a single element type.
        for (Card *card : {static_cast<Card *>(previewCard), actionCard})
            card->setMinimumWidth(std::min(kMaxWidth, 280));
        scroll->setWidget(cards);
        // The blurred window shows through the scrolling area.
        scroll->viewport()->setAutoFillBackground(false);
        // `setWidget` above switched this on for `cards`, so it has to be cleared afterwards.
        cards->setAutoFillBackground(false);
        outer->addWidget(scroll);
        // The barrier: a tap beside the cards dismisses the sheet.
        cards->installEventFilter(this);
        setAccessibleName(l10n::tr(locale(), QStringLiteral("close")));
    }

protected:
    // Sees releases on the area around the cards, since those on a card were accepted there.
    // Returning true stops the event, so it does not climb on to this view's own handler and
    // finish the sheet a second time.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            OverlayHost::finish(this, QVariant());
            return true;
        }
        return false;
    }
    // Gives the same dismissal for a release that reaches the view itself rather than `cards`.
    void mouseReleaseEvent(QMouseEvent *) override { OverlayHost::finish(this, QVariant()); }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretches the reduced picture back over the whole view; smooth scaling hides its coarse
        // pixels. The tint must be painted after it, yet before the cards, which are child widgets
        // and so paint on top.
        painter.drawImage(rect(), _backdrop);
        painter.fillRect(rect(), _tint);
    }

private:
    QImage _backdrop;
    QColor _tint;
};

// The window as it looks now, at a quarter of its size, blurred with a Gaussian of sigma 14.
QImage blurredWindow(QWidget *window) {
    QImage picture = window->grab().toImage();
    // A null picture is handed on unscaled and unblurred; drawing it paints nothing, leaving just
    // the tint.
    if (picture.isNull())
        return picture;
    picture = picture.scaled(picture.size() / kDownscale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The sigma shrinks with the picture: 14 / 4 = 3.5 here looks like 14 at full size. A window
    // of 1280 × 800 is blurred as 320 × 200.
    blurImage(picture, 14.0 / kDownscale);
    return picture;
}

} // namespace

QCoro::Task<std::optional<QString>> showContextSheet(QWidget *context, QList<SheetAction> actions, QWidget *preview) {
    OverlayHost *host = OverlayHost::of(context);
    if (!host) {
        // The caller has given the preview away in every case, so it is deleted here when no view
        // will own it.
        delete preview;
        co_return std::nullopt;
    }
    // The window is grabbed while the arguments are evaluated, before the sheet is shown, so the
    // sheet cannot appear in its own backdrop.
    auto *view = new ContextSheetView(blurredWindow(context->window()), preview, actions);
    // The content fades in over 180 ms.
    auto *fade = new QGraphicsOpacityEffect(view);
    view->setGraphicsEffect(fade);
    // Starts fully transparent, so the content does not flash before the first animation step.
    fade->setOpacity(0);
    // Removing the effect from the view deletes it, so a later animation step has to find out
    // through this pointer that it is gone.
    QPointer<QGraphicsOpacityEffect> guard(fade);
    const auto apply = [view, guard](const QVariant &value) {
        if (!guard)
            return;
        guard->setOpacity(value.toReal());
        // Once shown, the content paints straight again.
        if (value.toReal() >= 1)
            view->setGraphicsEffect(nullptr);
    };
    // When `animate` returns false, the effect is removed at once; otherwise the sheet could stay
    // at opacity 0.
    if (!toolkit::motion::animate(view, 0.0, 1.0, std::chrono::milliseconds(180), apply, QEasingCurve::OutCubic))
        view->setGraphicsEffect(nullptr);
    const OverlayHost::Options options{OverlayHost::Kind::page, {}, context};
    const std::optional<QVariant> chosen = co_await host->show(view, options);
    // Dismissal arrives in two forms: no value at all, or the invalid variant sent by a tap beside
    // the cards.
    if (!chosen || !chosen->isValid())
        co_return std::nullopt;
    co_return chosen->toString();
}
