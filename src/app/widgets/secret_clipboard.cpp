#include "widgets/secret_clipboard.h"

#include "api/clock.h"

#include <QClipboard>
#include <QGuiApplication>

#include <chrono>

using namespace std::chrono_literals;

void copySecret(const QString &secret, Clock &clock) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(secret);
    // One wait at a time: the last secret copied is the one that goes.
    static TimerHandle clearing;
    clearing = clock.singleShot(60s, [secret] {
        QClipboard *now = QGuiApplication::clipboard();
        if (now && now->text() == secret)
            now->clear();
    });
}
