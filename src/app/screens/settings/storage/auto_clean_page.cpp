/*
 * Draws the automatic cleaning settings from a copy of the storage summary and sends each change
 * to the service. content() turns _summary and _busy into rows. The switches and the age row start
 * detached coroutines that ask the user where needed and end in _set(), which locks those rows,
 * awaits the service and takes its answer as the new _summary. _manage() skips _set() and reloads
 * the summary after the file page. The page can be closed during an await, so the coroutines hold
 * a QPointer and test it before they touch members again.
 */
#include "screens/settings/storage/auto_clean_page.h"

#include "api/detached.h"
#include "screens/settings/settings_open.h"
#include "screens/settings/settings_rows.h"
#include "screens/settings/storage/my_files_page.h"
#include "screens/settings/storage/storage_figures.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/formatters.h"
#include "widgets/pick_choice.h"
#include "widgets/settings_card.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;

AutoCleanPage::AutoCleanPage(AppState &state, MyStorage summary, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("auto_clean"), {}, parent), _summary(std::move(summary)) {
    setObjectName(QStringLiteral("auto-clean-page"));
    // content() is virtual and reads _summary, so the first build waits for this body, where the
    // override and the member are both in place.
    rebuild();
}

// The day count is part of the text key: 90 gives "clean_age_90". Each age offered in _pickAge()
// therefore needs a text of its own. Static, so that a label callback can use it without holding
// the page.
QString AutoCleanPage::ageLabel(const QString &language, qint64 days) {
    return l10n::trLang(language, QStringLiteral("clean_age_") + QString::number(days));
}

QList<QWidget *> AutoCleanPage::content() {
    const QString language = state().locale();
    // A negative quota stands for no limit, which leaves no percentage to clean by.
    const bool unlimited = _summary.quotaBytes < 0;
    // Cleaning can be switched only with at least one kind chosen and a real quota.
    const bool ready = !_summary.autoCleanKinds.isEmpty() && !unlimited;
    QString subtitle;
    // The subtitle gives the two percentages, or else the reason the switch is locked. No limit is
    // named before missing kinds, since choosing a kind would not unlock the switch then.
    if (ready)
        subtitle = text(QStringLiteral("auto_clean_sub"), {{QStringLiteral("start"), QString::number(_summary.startPct)},
                                                           {QStringLiteral("target"), QString::number(_summary.targetPct)}});
    else
        subtitle = text(unlimited ? QStringLiteral("clean_result_unlimited") : QStringLiteral("clean_kinds_need"));
    // Without a limit the switch is drawn off, even if the summary still has autoClean set.
    SettingsRow *main = switchRow({.icon = QStringLiteral("auto_delete"), .title = text(QStringLiteral("auto_clean_enable")),
                                   .subtitle = subtitle},
                                  _summary.autoClean && !unlimited, QStringLiteral("auto-clean"), [this](bool on) {
                                      runDetached(_toggle(on), lcSettingsPages(), "automatic cleaning: ");
                                  });
    main->setEnabled(ready && !_busy);

    QList<QWidget *> kinds;
    // The rows follow the fixed list of kinds, so a kind without files has a switch too. They
    // depend on _busy but not on ready: a kind must be choosable while the main switch is still
    // locked for want of one.
    for (const QString &kind : storageKinds()) {
        SettingsRow *row = switchRow({.icon = kindIcon(kind), .title = text(kindPluralKey(kind)), .subtitle = kindSub(kind)},
                                     _summary.autoCleanKinds.contains(kind), QStringLiteral("clean-") + kind,
                                     [this, kind](bool on) {
                                         runDetached(_setKind(kind, on), lcSettingsPages(), "cleaning kinds: ");
                                     });
        row->setEnabled(!_busy);
        kinds.append(row);
    }

    auto *age = new ChoiceTile({.icon = QStringLiteral("calendar_today"),
                                .title = text(QStringLiteral("clean_age")),
                                .value = ageLabel(language, _summary.minAgeDays),
                                .enabled = !_busy,
                                .onTap = [this] { runDetached(_pickAge(), lcSettingsPages(), "cleaning age: "); }});
    age->setObjectName(QStringLiteral("clean-age"));

    auto *manage = new SettingsRow({.icon = QStringLiteral("folder_open"),
                                    .title = text(QStringLiteral("manage_files")),
                                    .subtitle = text(QStringLiteral("manage_files_sub")),
                                    .chevron = true,
                                    .onTap = [this] { runDetached(_manage(), lcSettingsPages(), "my files: "); }});
    manage->setObjectName(QStringLiteral("manage-files"));

    return {new SettingsCard({main}),
            new SettingsNote(text(QStringLiteral("clean_intro"))),
            new SettingsSection(text(QStringLiteral("clean_kinds"))),
            new SettingsCard(kinds),
            new SettingsSection(text(QStringLiteral("clean_rules"))),
            new SettingsCard({age}),
            new SettingsSection(text(QStringLiteral("clean_result"))),
            new SettingsCard({result(), manage})};
}

// Three cases: no bytes at all, some that can be cleaned, or some that are all kept. With 5 MB
// stored and 0 cleanable, the text is "clean_kind_kept". A kind absent from either map counts as
// 0.
QString AutoCleanPage::kindSub(const QString &kind) const {
    const qint64 bytes = _summary.byKind.value(kind, 0);
    if (bytes == 0)
        return text(QStringLiteral("clean_kind_none"));
    const qint64 cleanable = _summary.cleanableByKind.value(kind, 0);
    const QLocale locale(state().locale());
    const l10n::Params params{{QStringLiteral("size"), formatSpace(locale, bytes)},
                              {QStringLiteral("clean"), formatSpace(locale, cleanable)}};
    return text(cleanable != 0 ? QStringLiteral("clean_kind_sub") : QStringLiteral("clean_kind_kept"), params);
}

QWidget *AutoCleanPage::result() {
    const QLocale locale(state().locale());
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("clean-result"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    QString main;
    if (_summary.quotaBytes < 0)
        main = text(QStringLiteral("clean_result_unlimited"));
    else if (_summary.cleanableBytes < 1)
        main = text(QStringLiteral("clean_result_none"));
    else
        main = text(QStringLiteral("clean_result_size"), {{QStringLiteral("size"), formatSpace(locale, _summary.cleanableBytes)}});
    column->addWidget(plainTextLabel(main, TextStyle::bodyLarge, ColorRole::onSurface));
    // Tested apart from the main text, so this warning can follow whichever of the three was
    // chosen above.
    if (cleaningFallsShort(_summary))
        column->addWidget(plainTextLabel(
            text(QStringLiteral("clean_result_short"), {{QStringLiteral("target"), QString::number(_summary.targetPct)}}),
            TextStyle::bodySmall, ColorRole::error));
    // The date is optional; without one the line about the last run is left out.
    if (_summary.lastCleanAt) {
        QLabel *last = plainTextLabel(text(QStringLiteral("auto_clean_last"),
                                           {{QStringLiteral("date"), numericDate(*_summary.lastCleanAt)},
                                            {QStringLiteral("count"), QString::number(_summary.lastCleanFiles)},
                                            {QStringLiteral("size"), formatSpace(locale, _summary.lastCleanBytes)}}),
                                      TextStyle::bodySmall, ColorRole::onSurfaceVariant);
        last->setObjectName(QStringLiteral("auto-clean-last"));
        column->addWidget(last);
    }
    return block;
}

// Turning on asks first and spells out kinds, age and percentages; turning off goes straight to
// _set().
QCoro::Task<> AutoCleanPage::_toggle(bool on) {
    QPointer<AutoCleanPage> self(this);
    if (on) {
        const QString language = state().locale();
        const QString question = text(QStringLiteral("auto_clean_confirm"),
                                      {{QStringLiteral("kinds"), kindNames(language, _summary.autoCleanKinds)},
                                       {QStringLiteral("age"), ageLabel(language, _summary.minAgeDays)},
                                       {QStringLiteral("start"), QString::number(_summary.startPct)},
                                       {QStringLiteral("target"), QString::number(_summary.targetPct)}});
        const bool confirmed = co_await confirmDialog(this, question, text(QStringLiteral("enable")), true);
        if (!confirmed || !self)
            co_return;
    }
    co_await _set(std::nullopt, std::nullopt, on);
}

// The kind is taken by value because the coroutine needs it after the dialog, when the row that
// started it may be gone. It asks only when a kind is added while cleaning is already on, as the
// change then takes effect without another switch.
QCoro::Task<> AutoCleanPage::_setKind(QString kind, bool on) {
    QPointer<AutoCleanPage> self(this);
    if (on && _summary.autoClean) {
        const QString language = state().locale();
        const QString question = text(QStringLiteral("clean_kind_confirm"),
                                      {{QStringLiteral("kind"), text(kindPluralKey(kind))},
                                       {QStringLiteral("age"), ageLabel(language, _summary.minAgeDays)},
                                       {QStringLiteral("start"), QString::number(_summary.startPct)}});
        const bool confirmed = co_await confirmDialog(this, question, text(QStringLiteral("enable")), true);
        if (!confirmed || !self)
            co_return;
    }
    // Removing before appending keeps a kind from appearing twice: with {a, b}, turning a on gives
    // {b, a} and turning it off gives {b}.
    QStringList kinds = _summary.autoCleanKinds;
    kinds.removeAll(kind);
    if (on)
        kinds.append(kind);
    co_await _set(std::nullopt, kinds, std::nullopt);
}

QCoro::Task<> AutoCleanPage::_pickAge() {
    QPointer<AutoCleanPage> self(this);
    const QString language = state().locale();
    const QList<qint64> ages{30, 90, 180, 365};
    const std::function<QString(const qint64 &)> keyOf = [](const qint64 &days) {
        return QStringLiteral("clean-age-") + QString::number(days);
    };
    const std::function<QString(const qint64 &)> labelOf = [language](const qint64 &days) { return ageLabel(language, days); };
    const std::function<QString(const qint64 &)> noIcon;
    const qint64 current = _summary.minAgeDays;
    const std::optional<qint64> picked = co_await pickChoice<qint64>(
        this, ages, current, keyOf, labelOf, text(QStringLiteral("clean_age")), noIcon, text(QStringLiteral("clean_age_note")));
    // A dismissed dialog, a closed page and the age already set all end here without a request.
    if (!picked || !self || *picked == current)
        co_return;
    co_await _set(*picked, std::nullopt, std::nullopt);
}

// The one path for changes: callers fill the field they change and leave the others nullopt.
QCoro::Task<> AutoCleanPage::_set(std::optional<qint64> days, std::optional<QStringList> kinds, std::optional<bool> on) {
    QPointer<AutoCleanPage> self(this);
    // Read before the answer overwrites _summary, for the comparison at the end.
    const bool wasOn = _summary.autoClean;
    // Must be set before the rebuild, which draws the rows disabled and so holds off a second
    // change during the request.
    _busy = true;
    rebuild();
    // The callback captures the state and not the page, which may close while the request runs.
    AppState *app = &state();
    const std::function<QCoro::Task<MyStorage>()> save = [app, days, kinds, on] { return app->setAutoClean(days, kinds, on); };
    const std::optional<MyStorage> answer = co_await runAction(this, save);
    if (!self)
        co_return;
    // Without an answer the old summary stays, and the rebuild below puts the switches back to it.
    if (answer)
        _summary = *answer;
    _busy = false;
    rebuild();
    // Tells of a switch-off the user did not ask for directly. Example: cleaning is on, the last
    // kind is removed, and the answer has autoClean false while "on" is nullopt. Here !on tests
    // for a missing value, so an explicit switch-off, which holds false, shows no message.
    if (answer && wasOn && !_summary.autoClean && !on)
        showMessage(this, text(QStringLiteral("clean_turned_off")));
}

QCoro::Task<> AutoCleanPage::_manage() {
    QPointer<AutoCleanPage> self(this);
    // Resumes once openSettings() completes; files may have been deleted meanwhile, so the sizes
    // are fetched anew.
    co_await openSettings(this, new MyFilesPage(state()));
    if (!self)
        co_return;
    AppState *app = &state();
    const std::function<QCoro::Task<MyStorage>()> reload = [app] { return app->myStorage(); };
    const std::optional<MyStorage> answer = co_await runAction(this, reload);
    if (!self || !answer)
        co_return;
    _summary = *answer;
    rebuild();
}
