#pragma once

#include "api/message.h"
#include "state/chat_media.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QImage>

class AppState;
class QGridLayout;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// The label of the month section that holds a date: "media_this_month" for this month (and the future),
// "media_last_month", else the month's name, with its year when that is not this year.
QString mediaMonthLabel(const QLocale &locale, const QDateTime &date, const QDateTime &now);

// A square tile of the media grid: a photo, a video's poster mark and length, or a document's icon (a PDF's
// first page when small enough) under its name; expired media show a crossed-out icon. A tap opens the
// viewer of the kind, or saves a document that is no PDF.
class MediaTile : public QAbstractButton {
    Q_OBJECT
public:
    MediaTile(AppState &state, Message message, AttachmentRef attachment, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {160, 160}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Picture { loading, ready, failed };
    void load();
    void open();

    AppState &_state;
    Message _message;
    AttachmentRef _attachment;
    Picture _picture = Picture::loading;
    QImage _image;
};

// Everything of one conversation worth finding again: photos, videos, documents and links, in month sections,
// with a chip for each kind. A locked conversation's media stay behind the lock gate while the locked chats are
// closed.
class ChatMediaScreen : public QWidget {
    Q_OBJECT
public:
    ChatMediaScreen(AppState &state, qint64 conversationId, MediaFilter filter = MediaFilter::all,
                    QWidget *parent = nullptr);

    MediaFilter filter() const { return _filter; }
    // Selecting the selected filter again goes back to all.
    void select(MediaFilter filter);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void rebuild();
    QWidget *emptyState(const QString &icon, const QString &key);
    QWidget *header(const QString &label);
    void addGrid(QVBoxLayout *column, const QList<MediaItem> &items);
    QWidget *docRow(const MediaItem &item);
    QWidget *linkRow(const LinkItem &item);

    AppState &_state;
    const qint64 _conversationId;
    MediaFilter _filter;
    QStackedLayout *_gate;
    QList<QAbstractButton *> _chips;
    QScrollArea *_scroll;
    QString _shown;  // what the body was built from
    int _columns = 0;
};

// Pushes the media screen of a conversation over the whole window; ends when it is closed.
QCoro::Task<> openChatMedia(QWidget *context, AppState &state, qint64 conversationId);
