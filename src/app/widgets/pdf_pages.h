#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>

// A PDF document opened from bytes in memory under a source name, through QtPdf.
class PdfPages {
public:
    virtual ~PdfPages() = default;

    // The document, or none when it cannot be opened (damaged or empty).
    static std::unique_ptr<PdfPages> open(const QByteArray &bytes, const QString &sourceName);

    virtual int pageCount() const = 0;
    // A page's size in points (1/72 inch); page numbers count from 0.
    virtual QSizeF pageSize(int page) const = 0;
    // The page drawn at that size in pixels on white; a null image when it cannot be drawn.
    virtual QImage render(int page, QSize size) const = 0;
};

// The first page drawn to `width` pixels (its height as the page's proportions give), at no more than `maxDpi`
// dots per inch; a null image when the document cannot be opened or has no pages.
QImage pdfFirstPage(const QByteArray &bytes, const QString &sourceName, int width, int maxDpi);
