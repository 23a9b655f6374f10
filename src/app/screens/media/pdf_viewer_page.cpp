/*
 * Shows a PDF as one scrollable, zoomable column of pages inside the media frame. showPdf() puts
 * the page on the overlay host and loads the bytes in a task beside it, while the content switches
 * from a ring to the pages or an error. PdfView computes a rectangle for each page in relayout(),
 * renders a page when it first becomes visible and keeps the image for later paints. Opening,
 * zooming and resizing all pass through relayout(), because scroll ranges, rectangles and images
 * must belong to the same size. Page changes travel by signal to the frame's subtitle.
 */
#include "screens/media/pdf_viewer_page.h"

#include "l10n/l10n.h"
#include "screens/media/attachment_actions.h"
#include "screens/media/media_frame.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "widgets/buttons.h"
#include "widgets/pdf_pages.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int pdfPageGap = 8;
const QColor pdfBackdrop(0x30, 0x30, 0x30);

// The viewer's content: a ring while the bytes load, the pages, or the error with its download button.
class PdfViewerContent : public QWidget {
public:
    PdfViewerContent(std::function<void()> download, QWidget *parent = nullptr) : QWidget(parent) {
        // The order in which the three widgets are added gives their indexes, 0 for loading, 1 for
        // the pages and 2 for the error; showPages(), showError() and paintEvent() rely on it.
        _stack = new QStackedLayout(this);
        auto *loading = new QWidget(this);
        loading->setObjectName(QStringLiteral("pdf-loading"));
        _stack->addWidget(loading);
        view = new PdfView(this);
        _stack->addWidget(view);
        auto *error = new QWidget(this);
        error->setObjectName(QStringLiteral("pdf-error"));
        auto *column = new QVBoxLayout(error);
        column->setContentsMargins(24, 24, 24, 24);
        column->addStretch();
        auto *icon = new QLabel(error);
        icon->setPixmap(toolkit::icon(QStringLiteral("picture_as_pdf"), Qt::white, 56).pixmap(56, 56));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        column->addSpacing(12);
        auto *text = new QLabel(l10n::tr(locale(), QStringLiteral("pdf_error")), error);
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        QPalette white = text->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        text->setPalette(white);
        column->addWidget(text);
        column->addSpacing(12);
        auto *button = new KitButton(l10n::tr(locale(), QStringLiteral("download")), KitButton::Style::filled, error);
        button->setObjectName(QStringLiteral("pdf-error-download"));
        QObject::connect(button, &QAbstractButton::clicked, error, [download] { download(); });
        column->addWidget(button, 0, Qt::AlignHCenter);
        column->addStretch();
        _stack->addWidget(error);
    }

    void showPages() { _stack->setCurrentIndex(1); }
    void showError() { _stack->setCurrentIndex(2); }

    PdfView *view;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // The loading widget is empty and paints nothing, so the ring drawn here on its parent
        // shows through; the other two cover the area themselves or need no ring.
        if (_stack->currentIndex() != 0)
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 3);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QPointF centre(width() / 2.0, height() / 2.0);
        // Qt counts angles in sixteenths of a degree, and negative ones run clockwise: the arc
        // starts at the top and covers 270 degrees, leaving the upper left quarter open.
        painter.drawArc(QRectF(centre.x() - 18, centre.y() - 18, 36, 36), 90 * 16, -270 * 16);
    }

private:
    QStackedLayout *_stack;
};

} // namespace

PdfView::PdfView(QWidget *parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("pdf-pages"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
}

PdfView::~PdfView() = default;

// Returns false for bytes that cannot be opened and for a document without pages. The pages are
// dropped then, so pageCount() is 0 and relayout() has nothing to place.
bool PdfView::open(const QByteArray &bytes, const QString &sourceName) {
    _pages = PdfPages::open(bytes, sourceName);
    if (!_pages || _pages->pageCount() < 1) {
        _pages.reset();
        return false;
    }
    relayout();
    return true;
}

int PdfView::pageCount() const { return _pages ? _pages->pageCount() : 0; }

void PdfView::setZoom(qreal zoom) {
    // Zooming keeps the relative position: 300 of 1000 is 0.3, and if the new maximum is 2200 the
    // view lands at 660. It is read before relayout() changes the range, and a maximum of 0 is
    // kept out of the division.
    const qreal kept = verticalScrollBar()->maximum() > 0 ? qreal(verticalScrollBar()->value()) / verticalScrollBar()->maximum() : 0;
    _zoom = std::clamp<qreal>(zoom, 0.5, 4);
    relayout();
    verticalScrollBar()->setValue(int(std::lround(kept * verticalScrollBar()->maximum())));
}

void PdfView::relayout() {
    _rects.clear();
    // The images were rendered for the old page size, so they go together with the rectangles.
    _drawn.clear();
    if (!_pages)
        return;
    // At zoom 1 a page spans the view's width (at most 900 px), less its margins.
    const int base = std::min(900, std::max(100, viewport()->width() - 2 * pdfPageGap));
    const int pageWidth = int(std::lround(base * _zoom));
    // In a view 1200 wide the base is 900; zoom 1.5 makes the page 1350 and the content 1366, so
    // the horizontal bar runs to 166 and the page starts at 8. At zoom 1 the content is the view's
    // 1200 and the page is centred at 150.
    const int contentWidth = std::max(viewport()->width(), pageWidth + 2 * pdfPageGap);
    int y = pdfPageGap;
    for (int page = 0; page < _pages->pageCount(); ++page) {
        const QSizeF points = _pages->pageSize(page);
        // Keeps the page's proportions: 600 by 800 points at width 900 becomes 1200 high. A page
        // without a width becomes a square instead of dividing by zero.
        const int height = points.width() > 0 ? int(std::lround(pageWidth * points.height() / points.width())) : pageWidth;
        _rects.append(QRect((contentWidth - pageWidth) / 2, y, pageWidth, height));
        y += height + pdfPageGap;
    }
    verticalScrollBar()->setRange(0, std::max(0, y - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    updateCurrent();
    viewport()->update();
}

// Pages count from 1, and numbers outside the document are ignored. The gap above the page stays
// in view, so page 1 scrolls to 0.
void PdfView::scrollToPage(int page) {
    if (page < 1 || page > _rects.size())
        return;
    verticalScrollBar()->setValue(_rects[page - 1].top() - pdfPageGap);
}

// The current page is the last one whose upper gap has reached the middle of the view. With pages
// 1200 high in a view of 800, page 2 begins at 1216, so scroll position 807 still gives page 1 and
// 808 gives page 2. The signal is sent only when the number changes.
void PdfView::updateCurrent() {
    const int middle = verticalScrollBar()->value() + viewport()->height() / 2;
    int current = 1;
    for (qsizetype i = 0; i < _rects.size(); ++i)
        if (_rects[i].top() - pdfPageGap <= middle)
            current = int(i) + 1;
    if (current != _current) {
        _current = current;
        Q_EMIT currentPageChanged(current);
    }
}

void PdfView::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    // Painted rather than set in the palette, which the window's style sheet overrides (white in the light theme).
    painter.fillRect(viewport()->rect(), pdfBackdrop);
    // The rectangles are in content coordinates: the shift takes them to the viewport, and its
    // reverse gives the visible part of the content.
    const QPoint shift(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRect visible = viewport()->rect().translated(-shift);
    for (qsizetype i = 0; i < _rects.size(); ++i) {
        const QRect &rect = _rects[i];
        if (!rect.intersects(visible))
            continue;
        // Rendered in device pixels to stay sharp: a page of 900 by 1200 at ratio 2 becomes an
        // image of 1800 by 2400. A null image is stored as well, so a page that did not render is
        // not tried again on each paint and shows as white paper.
        auto drawn = _drawn.find(int(i));
        if (drawn == _drawn.end())
            drawn = _drawn.insert(int(i), _pages->render(int(i), rect.size() * devicePixelRatioF()));
        painter.fillRect(rect.translated(shift), Qt::white);
        if (!drawn->isNull())
            painter.drawImage(rect.translated(shift), *drawn);
    }
    // Only the pages near the view stay drawn.
    if (_drawn.size() > 12)
        for (auto it = _drawn.begin(); it != _drawn.end();)
            it = _rects[it.key()].intersects(visible.adjusted(0, -visible.height(), 0, visible.height())) ? std::next(it)
                                                                                                      : _drawn.erase(it);
}

void PdfView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // The page width follows the viewport's width, so a resize places and renders the pages anew.
    relayout();
}

// The distances are not needed, as paintEvent() reads the scroll bars' values itself.
void PdfView::scrollContentsBy(int, int) {
    updateCurrent();
    viewport()->update();
}

void PdfView::wheelEvent(QWheelEvent *event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // A usual wheel step is 120, which zooms by 1.15 and, turned back, divides by it; finer
        // steps zoom by less. setZoom() keeps the limits.
        setZoom(_zoom * std::pow(1.15, event->angleDelta().y() / 120.0));
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PdfView::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Plus:
    // Many keyboards have plus on the shifted equals key, so zooming in works without Shift.
    case Qt::Key_Equal:
        setZoom(_zoom * 1.25);
        return;
    case Qt::Key_Minus:
        setZoom(_zoom / 1.25);
        return;
    case Qt::Key_Home:
        verticalScrollBar()->setValue(0);
        return;
    case Qt::Key_End:
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

// Attachment and message are taken by value because the coroutine goes on after its caller's
// arguments may be gone. Without an overlay host there is nowhere to show the page, and it ends at
// once.
QCoro::Task<> showPdf(QWidget *context, AppState &state, AttachmentRef attachment, std::optional<Message> message) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    if (!host)
        co_return;
    const QLocale locale = context->locale();
    QString senderLine;
    MessageMediaFrame::Options options;
    options.locale = context->locale();
    options.title = attachment.name;
    if (message) {
        const SenderAndDate line = mediaSenderAndDate(locale, state, *message);
        senderLine = line.sender + QStringLiteral(" · ") + line.date;
        if (!message->isDeleted())
            options.caption = message->text;
    }
    options.subtitle = senderLine;
    options.message = message;
    AppState *owner = &state;
    // The opening view may be destroyed while the viewer is open; the QPointer then turns null
    // instead of dangling.
    QPointer<QWidget> guard(context);
    options.download = [guard, owner, attachment] {
        owner->detach(saveWithRunner(guard.data(), *owner, attachment), "pdf save: ");
    };
    // The download action must be set by now, since the error view and the frame each take their
    // own copy of it.
    auto *content = new PdfViewerContent(options.download);
    auto *frame = new MessageMediaFrame(state, content, options);
    // The subtitle: the sender and date, then the page label once the document is open.
    // On a narrow window the sender and date give way; the page label stays whole.
    const auto label = [frame, content, senderLine, locale] {
        QString page;
        if (const int count = content->view->pageCount(); count > 0)
            page = l10n::tr(locale, QStringLiteral("pdf_page"),
                            {{QStringLiteral("page"), QString::number(content->view->currentPage())},
                             {QStringLiteral("count"), QString::number(count)}});
        frame->setSubtitle(senderLine, page);
    };
    QObject::connect(content->view, &PdfView::currentPageChanged, frame, label);
    // Captures nothing on purpose: a coroutine lambda's captures live in the lambda object, which
    // may be gone when it resumes, while parameters are kept in the coroutine itself.
    auto load = [](QPointer<MessageMediaFrame> frame, PdfViewerContent *content, AppState *state, AttachmentRef attachment,
                   std::function<void()> label) -> QCoro::Task<> {
        QByteArray bytes;
        bool failed = false;
        try {
            bytes = co_await state->documentBytes(attachment);
        } catch (const std::exception &) {
            failed = true;
        }
        // The content is the frame's child, so this check must come before content is used.
        if (!frame)
            co_return;
        if (failed || !content->view->open(bytes, QStringLiteral("attachment-%1").arg(attachment.id))) {
            content->showError();
            co_return;
        }
        content->showPages();
        // Needed for the first label, as the view signals only when the page number changes.
        label();
    };
    state.detach(load(frame, content, owner, attachment, label), "pdf viewer: ");
    const toolkit::OverlayHost::Options page{toolkit::OverlayHost::Kind::page, {}, nullptr};
    co_await host->show(frame, page);
}
