#pragma once

#include "api/message.h"

#include <QAbstractScrollArea>
#include <QCoroTask>
#include <QHash>
#include <QImage>

#include <memory>
#include <optional>

class AppState;
class PdfPages;

// The pages of a PDF one below the other, 8 px apart and centred on a dark background, in one vertical scroll
// that the reader zooms (Ctrl and the wheel, or + and -) and moves with the pointer and the keyboard. Pages are
// drawn when they come into view.
class PdfView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PdfView(QWidget *parent = nullptr);
    ~PdfView() override;

    // Opens the document; false (and nothing shown) when it cannot be opened.
    bool open(const QByteArray &bytes, const QString &sourceName);
    int pageCount() const;
    // The page (from 1) that covers the middle of the view.
    int currentPage() const { return _current; }
    void scrollToPage(int page);
    qreal zoom() const { return _zoom; }
    void setZoom(qreal zoom);

Q_SIGNALS:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void relayout();
    void updateCurrent();

    std::unique_ptr<PdfPages> _pages;
    QList<QRect> _rects;  // in content coordinates
    QHash<int, QImage> _drawn;
    qreal _zoom = 1;
    int _current = 1;
};

// Shows as a PDF: see isPdf. Opens the PDF viewer over the whole window inside the media frame; ends when the
// page is closed.
QCoro::Task<> showPdf(QWidget *context, AppState &state, AttachmentRef attachment, std::optional<Message> message);
