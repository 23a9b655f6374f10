/*
 * Looks for a newer build and shows the outcome as one settings row, driven by a small state
 * machine. _check() and _install() are coroutines that move it through setStep(), which stores the
 * step, takes icon, colour and text from lookOf() and the trailing control from action(), and
 * swaps the old row for a new one. The buttons made in action() start the coroutines again. After
 * a wait, both touch the widget only if it still exists.
 */
#include "screens/settings/about/update_row.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/page_update_view.h"
#include "widgets/settings_row.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcAboutUpdateRow, "velmora.screens.settings.about")

namespace {

constexpr QRgb kUpToDateGreen = 0xFF2E7D32;

struct UpdateLook {
    const char *icon;
    QColor color;
    QString text;
};

// The available and installing steps leave the switch together and share the last look, so a
// version of 2.1 is passed as v = 2.1 in both. Without an update the version is an empty string.
UpdateLook lookOf(UpdateStep step, const std::optional<AppUpdate> &update, const QLocale &locale) {
    const Theme &theme = Theme::current();
    const auto tr = [&locale](const char *key, const l10n::Params &params = {}) {
        return l10n::tr(locale, QString::fromLatin1(key), params);
    };
    switch (step) {
    case UpdateStep::checking:
        return {"sync", theme.color(ColorRole::onSurfaceVariant), tr("update_checking")};
    case UpdateStep::upToDate:
        return {"verified", QColor::fromRgba(kUpToDateGreen), tr("update_up_to_date")};
    case UpdateStep::failed:
        return {"cloud_off", theme.color(ColorRole::error), tr("update_check_failed")};
    case UpdateStep::available:
    case UpdateStep::installing:
        break;
    }
    const QString version = update ? update->version : QString();
    return {"system_update_alt", theme.color(ColorRole::primary),
            tr("update_new_version", {{QStringLiteral("v"), version}})};
}

// A range of 0 to 0 puts the bar in Qt's busy state, with no percentage. It shows no text, so the
// step's wording is carried by the accessible name.
QWidget *smallProgress(const QString &name) {
    auto *bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 6);
    bar->setAccessibleName(name);
    return bar;
}

} // namespace

AboutUpdateRow::AboutUpdateRow(ApiClient &api, UpdateService *updates, QWidget *parent)
    : QWidget(parent), _api(api), _updates(updates), _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("about-update"));
    _layout->setContentsMargins(0, 0, 0, 0);
    setMinimumHeight(56);
    // The layout must exist by now, because _check() calls setStep() before its first wait.
    // Without an update service it goes from checking to failed with no wait at all.
    runDetached(_check(), lcAboutUpdateRow(), "check: ");
}

void AboutUpdateRow::paintEvent(QPaintEvent *) {
    if (_step != UpdateStep::available)
        return;
    const Theme &theme = Theme::current();
    QColor tint = theme.color(ColorRole::primaryContainer);
    tint.setAlphaF(0.25f);
    QPainter painter(this);
    painter.fillRect(rect(), tint);
}

QWidget *AboutUpdateRow::action() {
    const QLocale language = locale();
    switch (_step) {
    case UpdateStep::checking:
    case UpdateStep::installing:
        return smallProgress(lookOf(_step, _update, language).text);
    case UpdateStep::upToDate:
    case UpdateStep::failed: {
        auto *again = new KitButton(l10n::tr(language, QStringLiteral("update_check")), KitButton::Style::text);
        again->setObjectName(QStringLiteral("update-check"));
        connect(again, &QAbstractButton::clicked, this,
                [this] { runDetached(_check(), lcAboutUpdateRow(), "check: "); }, Qt::QueuedConnection);
        return again;
    }
    case UpdateStep::available: {
        auto *now = new KitButton(l10n::tr(language, QStringLiteral("update_now")), KitButton::Style::filled);
        now->setObjectName(QStringLiteral("update-now"));
        connect(now, &QAbstractButton::clicked, this,
                [this] { runDetached(_install(), lcAboutUpdateRow(), "install: "); }, Qt::QueuedConnection);
        return now;
    }
    }
    return nullptr;
}

// The step is stored first because action() reads it, and a caller moving to available must have
// set _update before, because the look takes the version from it. Deleting the old row also takes
// it out of the layout. The closing update() is needed for the tint, which paintEvent() draws in
// the available step alone.
void AboutUpdateRow::setStep(UpdateStep step) {
    _step = step;
    const UpdateLook look = lookOf(step, _update, locale());
    SettingsRow::Options options;
    options.icon = QString::fromLatin1(look.icon);
    options.iconColor = look.color;
    options.title = look.text;
    options.trailing = action();
    auto *row = new SettingsRow(std::move(options));
    row->setObjectName(QStringLiteral("about-update-row"));
    row->setAccessibleName(look.text);
    // Never called from the old row's own handlers: its buttons act through queued calls.
    delete _row;
    _row = row;
    _layout->addWidget(row);
    update();
}

QCoro::Task<> AboutUpdateRow::_check() {
    const QPointer<AboutUpdateRow> self(this);
    setStep(UpdateStep::checking);
    std::optional<AppUpdate> offered;
    bool failed = !_updates;
    if (_updates) {
        try {
            offered = co_await _updates->latest(_api);
        } catch (const std::exception &error) {
            qCDebug(lcAboutUpdateRow).noquote() << "check: " << error.what();
            failed = true;
        }
    }
    if (!self)
        co_return;
    if (failed) {
        setStep(UpdateStep::failed);
        co_return;
    }
    // Replaces an offer found earlier, or clears it when there is none now. A failed check has
    // returned above and leaves the earlier value as it was.
    _update = offered;
    setStep(offered ? UpdateStep::available : UpdateStep::upToDate);
}

QCoro::Task<> AboutUpdateRow::_install() {
    // The click comes through the event queue, so the step may have moved on meanwhile: one that
    // lands during installing ends here and starts no second installation.
    if (!_update || !_updates || _step != UpdateStep::available)
        co_return;
    const QPointer<AboutUpdateRow> self(this);
    setStep(UpdateStep::installing);
    PageUpdateView view(this);
    const AppUpdate update = *_update;
    co_await _updates->install(view, update);
    if (self)
        setStep(UpdateStep::available);
}
