/*
 * Keeps _files and _captions the same length, so one index names a file and its caption in both.
 */
#include "screens/chat/send_media_draft.h"

#include <algorithm>

SendMediaDraft::SendMediaDraft(QList<OutgoingFile> files, bool hd) : _files(std::move(files)), _hd(hd) {
    for (qsizetype i = 0; i < _files.size(); ++i)
        _captions.append(QString());
}

// Needs at least one file: std::clamp is undefined when its upper bound, here count() - 1, drops
// below 0.
void SendMediaDraft::setCurrent(int index) { _current = std::clamp(index, 0, count() - 1); }

void SendMediaDraft::setCaption(int index, QString text) { _captions[index] = std::move(text); }

bool SendMediaDraft::remove(int index) {
    if (count() <= 1)
        return false;
    _files.removeAt(index);
    _captions.removeAt(index);
    // With three files and the last shown, index 2 becomes 1.
    _current = std::clamp(_current, 0, count() - 1);
    return true;
}

QList<SendMediaEntry> SendMediaDraft::answer() const {
    QList<SendMediaEntry> entries;
    for (int i = 0; i < count(); ++i)
        entries.append(SendMediaEntry{_captions.at(i).trimmed(), _files.at(i), _hd});
    return entries;
}
