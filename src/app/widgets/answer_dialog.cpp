/*
 * Pairs buttons that finish an overlay dialog with a bool and a coroutine that waits for that
 * bool. The caller puts such buttons in the content, then awaits the answer.
 */
#include "widgets/answer_dialog.h"

#include "toolkit/overlay_host.h"

using toolkit::OverlayHost;

KitButton *answerButton(const QString &label, KitButton::Style style, const QString &key, bool answer) {
    auto *button = new KitButton(label, style);
    button->setObjectName(key);
    QObject::connect(button, &QAbstractButton::clicked, button, [button, answer] { OverlayHost::finish(button, answer); });
    return button;
}

QCoro::Task<bool> answeredYes(QWidget *context, QWidget *content) {
    OverlayHost *host = OverlayHost::of(context);
    if (!host) {
        delete content;
        co_return false;
    }
    const OverlayHost::Options options{OverlayHost::Kind::dialog, {}, context};
    const std::optional<QVariant> answer = co_await host->show(content, options);
    // A dialog that ends without an answer gives none, which counts as no.
    co_return answer && answer->toBool();
}
