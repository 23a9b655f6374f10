/*
 * Keeps one process-wide language code in a function-local static that both functions share.
 */
#include "api/current_language.h"

namespace {
QString &language() {
    static QString code = QStringLiteral("fr");
    return code;
}
}  // namespace

QString currentLanguage() { return language(); }

void setCurrentLanguage(const QString &code) { language() = code; }
