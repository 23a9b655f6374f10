#pragma once

#include "api/message.h"
#include "screens/chat/painted/paint_context.h"
#include "screens/chat/rows/chat_row_item.h"

#include <QColor>
#include <QRect>
#include <QStringList>

#include <optional>

class AppState;
class AttachmentPictures;

// One attachment inside a message bubble, by its kind: the placeholder of media the service purged, a photo
// tile, a video tile, or a file row (with the first page of a small cached PDF above it). A tap asks the list
// to open the photo ("photo"), the video ("video") or the PDF ("pdf") or to save the file ("save"); the value is
// the attachment id.
class AttachmentView : public ChatRowPiece {
public:
    enum class Kind { expired, photo, video, document };

    AttachmentView(AppState &state, AttachmentPictures &pictures, const ChatPieceContext &context,
                   AttachmentRef attachment, QColor color);

    // The kind, in the order the checks are made: expired, photo, video, else document.
    static Kind kindOf(const AttachmentRef &attachment, bool expired);
    // A photo tile's size for a picture of that size: its proportions within 120..300 wide and 80..320 high.
    static QSize photoTileSize(QSize picture);
    // A video tile's height at 260 wide: the picture's ratio clamped to 0.6..1.9, else 16:9.
    static qreal videoTileHeight(qint64 width, qint64 height);

    // The width the view takes at most within `available`.
    int naturalWidth(int available) const;
    int heightForWidth(int width) override;
    void paint(QPainter &painter, const QRect &rect) override;
    ChatRowHit hitAt(const QPoint &point) const override;
    QList<ChatRowItem> items() const override;
    QString accessibleText() const override;

private:
    void paintExpired(QPainter &painter) const;
    void paintPhoto(QPainter &painter) const;
    void paintVideo(QPainter &painter) const;
    void paintFile(QPainter &painter) const;
    QColor faded(qreal opacity) const;
    QString sizeText() const;
    QString fileIcon() const;
    bool showsPreview() const;
    QSize photoSize() const;

    AppState &_state;
    AttachmentPictures &_pictures;
    const ChatPieceContext &_context;
    AttachmentRef _attachment;
    QColor _color;
    Kind _kind;
    std::optional<double> _saving;

    QRect _box;       // the view, from its top left
    QRect _preview;   // a PDF's first page
    QRect _download;  // a video's or a PDF's download button
    QStringList _nameLines;
};
