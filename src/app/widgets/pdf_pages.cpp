/*
 * Opens a PDF held in memory with QtPdf and draws its pages as images on white paper.
 * PdfPages::open() returns an object only after load() has found the document ready, so a caller
 * that holds one can go straight to counting, measuring and rendering. pdfFirstPage() takes the
 * same route, then works out a pixel size from the page's proportions and the resolution limit.
 */
#include "widgets/pdf_pages.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>

namespace {

class QtPdfPages final : public PdfPages {
public:
    explicit QtPdfPages(const QByteArray &bytes) : _bytes(bytes), _buffer(&_bytes) {
        _buffer.open(QIODevice::ReadOnly);
    }

    // A buffer is read at once: the document is ready, or failed, when load returns.
    bool load() {
        _document.load(&_buffer);
        return _document.status() == QPdfDocument::Status::Ready;
    }

    int pageCount() const override { return _document.pageCount(); }

    QSizeF pageSize(int page) const override { return _document.pagePointSize(page); }

    QImage render(int page, QSize size) const override {
        if (size.isEmpty())
            return {};
        const QImage drawn = _document.render(page, size);
        if (drawn.isNull())
            return {};
        // The renderer leaves the paper transparent.
        QImage paper(drawn.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        painter.drawImage(0, 0, drawn);
        return paper;
    }

private:
    // The order of these members matters: the buffer reads _bytes and the document reads the
    // buffer. Destruction runs in reverse, so the document goes before the data it reads.
    QByteArray _bytes;
    QBuffer _buffer;
    mutable QPdfDocument _document; // rendering fills its page cache
};

} // namespace

std::unique_ptr<PdfPages> PdfPages::open(const QByteArray &bytes, const QString &sourceName) {
    Q_UNUSED(sourceName);
    if (bytes.isEmpty())
        return nullptr;
    auto pages = std::make_unique<QtPdfPages>(bytes);
    if (!pages->load())
        return nullptr;
    return pages;
}

QImage pdfFirstPage(const QByteArray &bytes, const QString &sourceName, int width, int maxDpi) {
    const std::unique_ptr<PdfPages> pages = PdfPages::open(bytes, sourceName);
    if (!pages || pages->pageCount() < 1 || width < 1)
        return {};
    const QSizeF points = pages->pageSize(0);
    // The height is computed below by dividing by the page width, so a page without a size ends
    // here.
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    // At most maxDpi: a page of w points is w / 72 inches wide.
    const double widest = points.width() / 72.0 * maxDpi;
    // For a page of 612 x 792 points, a width of 1000 and a maxDpi of 96, widest is 612 / 72 * 96
    // = 816, so the image becomes 816 x 1056.
    const double drawnWidth = std::min<double>(width, widest);
    // A very flat page can round to a height of 0; render() answers such a size with a null image.
    const QSize size(int(std::lround(drawnWidth)), int(std::lround(drawnWidth * points.height() / points.width())));
    return pages->render(0, size);
}
