#pragma once

#include "platform/outgoing_file.h"

#include <QList>
#include <QStringList>

// One file of the send-media page's answer.
struct SendMediaEntry {
    QString caption;
    OutgoingFile file;
    bool hd = false;
};

// What the send-media page holds: the files still to send, in order, each
// with its caption, the one shown, and the HD flag given to every file.
class SendMediaDraft {
public:
    // At least one file.
    SendMediaDraft(QList<OutgoingFile> files, bool hd);

    int count() const { return int(_files.size()); }
    int current() const { return _current; }
    const OutgoingFile &file(int index) const { return _files.at(index); }
    const QString &caption(int index) const { return _captions.at(index); }
    bool hd() const { return _hd; }

    void setCurrent(int index);
    void setCaption(int index, QString text);
    // Removes the file and its caption; the shown one stays in range. False
    // when it was the only file: nothing is left to send, the page closes.
    bool remove(int index);
    // One entry per file in order, each caption without its surrounding white space.
    QList<SendMediaEntry> answer() const;

private:
    QList<OutgoingFile> _files;
    QStringList _captions;
    int _current = 0;
    bool _hd;
};
