#pragma once

#include <QString>

class QWidget;

// A notice of the conversation screens ("file_too_large", "drop_folder", a
// microphone failure): a snack bar of the context's window for 4 s.
void showChatNotice(QWidget *context, const QString &text);
