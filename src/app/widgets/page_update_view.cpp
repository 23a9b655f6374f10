/*
 * Shows the stages of an update on one page: a question, a progress dialog, a short message, and
 * the hand-over to the browser or file manager. The page is held weakly, so the dialogs and
 * messages check that it still exists and otherwise do nothing, or answer no. ask() suspends until
 * one of its buttons finishes the overlay with a value. showProgress() instead runs its dialog
 * detached, and closeProgress() ends it through the content widget kept in _progress.
 */
#include "widgets/page_update_view.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "platform/url_launcher.h"
#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;

Q_LOGGING_CATEGORY(lcPageUpdateView, "velmora.widgets.update")

PageUpdateView::PageUpdateView(QWidget *page) : _page(page) {}

bool PageUpdateView::attached() const { return !_page.isNull(); }

QString PageUpdateView::text(const QString &key, const QHash<QString, QString> &parameters) const {
    l10n::Params params;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        params.append({it.key(), it.value()});
    // Once the page is gone the default locale is used, so a text can still be fetched.
    return l10n::tr(_page ? _page->locale() : QLocale(), key, params);
}

// The strings come by value because the coroutine's frame must own them while it is suspended.
QCoro::Task<bool> PageUpdateView::ask(QString title, QString body, QString later, QString install) {
    OverlayHost *host = _page ? OverlayHost::of(_page) : nullptr;
    if (!host)
        co_return false;
    auto *text = new QWidget;
    auto *column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(plainTextLabel(title, TextStyle::titleMedium, ColorRole::onSurface));
    column->addWidget(plainTextLabel(body, TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    auto *laterButton = new KitButton(later, KitButton::Style::text);
    laterButton->setObjectName(QStringLiteral("update-later"));
    auto *installButton = new KitButton(install, KitButton::Style::filled);
    installButton->setObjectName(QStringLiteral("update-install"));
    // Each button passes itself to finish(), which closes the overlay around it and gives the
    // waiting show() its answer.
    QObject::connect(laterButton, &QAbstractButton::clicked, laterButton,
                     [laterButton] { OverlayHost::finish(laterButton, false); });
    QObject::connect(installButton, &QAbstractButton::clicked, installButton,
                     [installButton] { OverlayHost::finish(installButton, true); });
    const OverlayHost::Options options{OverlayHost::Kind::dialog, {}, nullptr};
    QWidget *content = dialogContent(text, {laterButton, installButton});
    const auto answer = co_await host->show(content, options);
    // An overlay that closes without a value counts as no, the same as the later button.
    co_return answer && answer->toBool();
}

void PageUpdateView::showProgress(QString label) {
    OverlayHost *host = _page ? OverlayHost::of(_page) : nullptr;
    // While a progress dialog is up a further call is ignored, its new label included.
    if (!host || _progress)
        return;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *bar = new QProgressBar;
    // An empty range makes Qt draw a busy indicator instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setAccessibleName(label);
    column->addWidget(bar);
    column->addWidget(plainTextLabel(label, TextStyle::bodyMedium, ColorRole::onSurface));
    body->setObjectName(QStringLiteral("update-progress"));
    _progress = body;
    OverlayHost::Options options{OverlayHost::Kind::dialog, {}, nullptr};
    options.dismissible = false;
    // The lambda captures nothing on purpose: it is destroyed at the end of this statement, while
    // its coroutine may still be suspended. Parameters are copied into the coroutine's frame and
    // so outlive it.
    runDetached([](OverlayHost *host, QWidget *content, OverlayHost::Options options) -> QCoro::Task<> {
        co_await host->show(content, options);
    }(host, body, options), lcPageUpdateView(), "progress: ");
}

void PageUpdateView::closeProgress() {
    if (_progress)
        OverlayHost::finish(_progress, {});
    // Cleared at once rather than when the widget is destroyed, so that a showProgress() right
    // afterwards is not turned away.
    _progress = nullptr;
}

void PageUpdateView::showSnack(QString message) {
    if (toolkit::SnackBarHost *host = _page ? toolkit::SnackBarHost::of(_page) : nullptr)
        host->show({message});
}

QCoro::Task<> PageUpdateView::openInBrowser(QUrl url) {
    openExternal(url);
    co_return;
}

QCoro::Task<> PageUpdateView::showFile(QString path) {
    // The folder opens in the file manager; the package itself is never opened.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    co_return;
}
