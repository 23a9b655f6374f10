#pragma once

#include "crypto/send_source.h"

#include <QCoroTask>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Saves a large attachment to a file the user chooses, streaming the content
// to disk one chunk at a time. True when written, false when the user
// cancelled (open is then never called). The content goes to a temporary file
// beside the target, which replaces the target only once it is complete: a
// failure raises its error and leaves whatever file was there untouched.
// The media type is accepted and not used here.
// The name is proposed to the dialog as safeSaveName(name).
QCoro::Task<bool> saveStream(QString name, QString mime, std::function<ByteStream()> open);

// A name that a sender chose, made fit to propose in a save dialog: its base
// name only (nothing up to the last "/" or "\\"), without control
// characters, leading dots or spaces, and at most 200 bytes of UTF-8 (a short
// extension is kept). "fichier" when nothing is left.
QString safeSaveName(const QString &name);

// What the desktop offers in place of a share sheet for one file.
struct ShareRequest {
    QByteArray bytes;
    QString mime;
    QString name;
    // The trimmed text, none when it is empty after trimming.
    std::optional<QString> text;
    // Where the offer is anchored, in logical window coordinates.
    QRect origin;
};

// There is no desktop share sheet: the offer is to save the file (the save
// dialog) or to copy its path after it was saved. Errors reach the caller.
class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual QCoro::Task<> share(ShareRequest request) = 0;

    static ShareSheet &instance();
    static void replace(ShareSheet *sheet);
};

// Hands one file held in memory to the share offer, anchored at origin when
// given, else at the middle of the window (half its width, a third of its height).
QCoro::Task<> shareFile(QByteArray bytes, QString mime, QString name, std::optional<QRect> origin = {},
                        std::optional<QString> text = {});

// The element's box in global coordinates; none before it is laid out.
std::optional<QRect> widgetRect(const QWidget *element);
// A 1x1 rectangle at half the width and a third of the height of the
// window's first view; (0, 0, 1, 1) without a view.
QRect _screenMiddle();
