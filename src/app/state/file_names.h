#pragma once

#include <QString>

// The media type of a file by the lower-cased text after the last "." of its
// name; "application/octet-stream" for any other or no extension.
QString mimeFor(const QString &fileName);

// The name made safe to propose for saving: no folder separators, control
// characters or characters that file systems refuse, no leading dots or
// trailing spaces and dots, at most 200 characters; "file" when nothing is left.
QString safeFileName(const QString &name);
