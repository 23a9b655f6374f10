/*
 * Turns the raw program arguments into strings and derives from them, and from whether a tray
 * exists, how the window first appears.
 */
#include "command_line.h"

#include <QStringDecoder>

namespace runner {

QStringList commandLineArgsUtf8(int argc, const char *const *argv) {
    QStringList arguments;
    for (int index = 1; index < argc && argv[index]; ++index) {
        // A new decoder for each argument, so that an error in one does not mark the next as
        // invalid.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(QByteArrayView(argv[index]));
        arguments.append(decoder.hasError() ? QString() : text);
    }
    return arguments;
}

StartState startState(const QStringList &arguments, bool trayAvailable) {
    if (!arguments.contains(QStringLiteral("--minimized"), Qt::CaseSensitive))
        return StartState::shown;
    return trayAvailable ? StartState::hidden : StartState::minimized;
}

} // namespace runner
