/*
 * Shows how much space the local copy takes on this device, with its limit, a refill of missing
 * media and a way to clear it. _refresh() reads the usage into _usage and calls rebuild(), which
 * picks a progress line, a notice or the figures. Changes of AppState arrive in onState(), which
 * redraws when the fill has moved and reads again when the limit differs. The actions are detached
 * coroutines that ask, run their work through runAction() and end in _refresh(), so the figures
 * come from a new reading and not from a guess at the effect.
 */
#include "screens/settings/storage/local_storage_block.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "platform/platform_info.h"
#include "screens/settings/settings_rows.h"
#include "screens/settings/storage/storage_figures.h"
#include "screens/settings/storage/storage_parts.h"
#include "state/app_state.h"
#include "storage/preferences.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/flow_layout.h"
#include "widgets/formatters.h"
#include "widgets/pick_choice.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;

namespace {

// 1024 * 1024 * 1024, compared with the limit of the last reading while there is no local store.
constexpr qint64 kNoStoreLimit = 1073741824;

// The label is a text key, looked up when the legend is drawn.
struct Category {
    const char *label;
    QColor color;
    qint64 bytes;
};

// The order here is that of the bar's segments and of the legend. The list is made anew for each
// drawing, so the first colour follows the current theme; the others are fixed.
QList<Category> categories(const LocalUsage &usage) {
    return {{"storage_messages", toolkit::Theme::current().color(ColorRole::primary), usage.conversations},
            {"storage_photos", QColor(0x14, 0xB8, 0xA6), usage.images},
            {"storage_audios", QColor(0x8B, 0x5C, 0xF6), usage.audio},
            {"storage_videos", QColor(0xEF, 0x6C, 0x3D), usage.video},
            {"storage_documents", QColor(0xEC, 0x48, 0x99), usage.documents},
            {"storage_other", QColor(0xF5, 0x9E, 0x0B), usage.other}};
}

// Two missing values are equal and one missing value differs, so the start and the end of a fill
// both count as a change.
bool sameFill(const std::optional<CacheFillProgress> &a, const std::optional<CacheFillProgress> &b) {
    if (!a || !b)
        return !a && !b;
    return a->filesDone == b->filesDone && a->filesTotal == b->filesTotal && a->bytesDone == b->bytesDone &&
           a->bytesTotal == b->bytesTotal;
}

} // namespace

// _shownFill starts with the current fill, so the first change signal does not redraw for a fill
// that is already on show.
LocalStorageBlock::LocalStorageBlock(AppState &state, QWidget *parent)
    : QWidget(parent), _state(state), _shownFill(state.cacheFill()), _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("local-storage"));
    _layout->setContentsMargins(0, 0, 0, 0);
    connect(&state, &AppState::changed, this, &LocalStorageBlock::onState);
    rebuild();
    runDetached(_refresh(), lcSettingsPages(), "local storage: ");
}

// AppState::changed is a general signal, so the handler filters it: only a moved fill or a
// different limit leads to any work.
void LocalStorageBlock::onState() {
    if (!sameFill(_shownFill, _state.cacheFill())) {
        // Stored before the redraw, as the value the next signal is compared with. The rebuild
        // shows the new progress at once with the old usage, and the reading then brings the sizes
        // up to date.
        _shownFill = _state.cacheFill();
        rebuild();
        runDetached(_refresh(), lcSettingsPages(), "local storage: ");
        return;
    }
    const qint64 limit = _state.db() ? _state.db()->limit() : kNoStoreLimit;
    // Catches a limit changed elsewhere. Before the first reading there is nothing to compare
    // with.
    if (_usage && limit != _usage->limit)
        runDetached(_refresh(), lcSettingsPages(), "local storage: ");
}

// A reading may come back empty; it is stored all the same, and rebuild() then shows the
// "storage_unavailable" row.
QCoro::Task<> LocalStorageBlock::_refresh() {
    QPointer<LocalStorageBlock> self(this);
    const std::optional<LocalUsage> usage = co_await _state.localUsage();
    if (!self)
        co_return;
    _usage = usage;
    _busy = false;
    rebuild();
}

// _busy is tested before _usage, so an unfinished reading shows as loading and not as unavailable
// storage.
void LocalStorageBlock::rebuild() {
    const QString language = _state.locale();
    // Out of the tree at once; deleted later, as a button may be inside its own click.
    if (_content) {
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
        _content = nullptr;
    }
    if (_busy) {
        _content = thinProgress(l10n::trLang(language, QStringLiteral("loading")));
    } else if (!_usage) {
        _content = new SettingsRow(
            {.icon = QStringLiteral("sd_storage"), .title = l10n::trLang(language, QStringLiteral("storage_unavailable"))});
    } else {
        _content = new SettingsBlock(QStringLiteral("sd_storage"), l10n::trLang(language, QStringLiteral("storage_local_copy")),
                                     {}, figures());
    }
    _layout->addWidget(_content);
    // A child added to a parent already on screen is not visible at once by itself, so it is shown
    // here.
    _content->show();
}

// Needs a value in _usage, which it dereferences unchecked; rebuild() calls it only in the branch
// where there is one.
QWidget *LocalStorageBlock::figures() {
    const QString language = _state.locale();
    const QLocale locale(language);
    const auto text = [&language](const char *key, const l10n::Params &params = {}) {
        return l10n::trLang(language, QString::fromLatin1(key), params);
    };
    const LocalUsage &usage = *_usage;
    const std::optional<CacheFillProgress> &fill = _state.cacheFill();
    const qint64 sum = usage.total();
    const bool unlimited = usage.limit == LocalDb::unlimited;
    // The bar is measured against the limit, or against the sum when there is no limit or the sum
    // exceeds it. With a limit of 1000 and 400 used the scale is 1000; with a limit of 500 and 800
    // used it is 800, so the segments do not add up to more than the scale.
    const double scale = unlimited || usage.limit < sum ? double(sum) : double(usage.limit);
    // Messages and other data are left out: this sum decides whether the button for clearing media
    // appears.
    const qint64 media = usage.images + usage.audio + usage.video + usage.documents;
    // During a fill no plan is asked for, as neither the refill button nor the buttons' row is
    // drawn then.
    const CachePlan<AttachmentRef> plan = fill ? CachePlan<AttachmentRef>{} : _state.cachePlan();

    auto *figures = new QWidget;
    auto *column = new QVBoxLayout(figures);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);

    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    QLabel *amount = plainTextLabel(formatSize(locale, sum), TextStyle::titleLarge, ColorRole::onSurface);
    QFont bold = amount->font();
    bold.setBold(true);
    amount->setFont(bold);
    amount->setWordWrap(false);
    QString limitText = QStringLiteral("/ ") + cacheLimitLabel(locale, usage.limit);
    // An empty percentage text adds nothing, not even the separator.
    if (const QString percent = cachePercentText(sum, usage.limit); !percent.isEmpty())
        limitText += QStringLiteral(" · ") + percent;
    QLabel *limit = plainTextLabel(limitText, TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    limit->setObjectName(QStringLiteral("cache-used"));
    first->addWidget(amount, 0, Qt::AlignBaseline);
    first->addWidget(limit, 1, Qt::AlignBaseline);
    column->addLayout(first);

    QList<StorageBar::Segment> segments;
    auto *legend = new QWidget;
    auto *flow = new FlowLayout(legend, 16, 6);
    for (const Category &category : categories(usage)) {
        segments.append({double(category.bytes), category.color});
        flow->addWidget(amountItem(colorDot(category.color), text(category.label), formatSize(locale, category.bytes)));
    }
    column->addWidget(new StorageBar(segments, scale));
    column->addWidget(legend);

    // Locked during a fill, so that the limit is not changed from here while files are being
    // fetched.
    auto *limitRow = new ChoiceTile({.icon = QStringLiteral("tune"),
                                     .title = text("storage_limit"),
                                     .value = cacheLimitLabel(locale, usage.limit),
                                     .enabled = !fill,
                                     .padding = QMargins(0, 8, 0, 8),
                                     .onTap = [this] { runDetached(_pickLimit(), lcSettingsPages(), "cache limit: "); }});
    limitRow->setObjectName(QStringLiteral("cache-size"));
    column->addWidget(limitRow);

    column->addWidget(plainTextLabel(text("storage_cache_note"), TextStyle::bodySmall, ColorRole::onSurfaceVariant));
    // Nothing can be fetched although files are missing: all of them were left out of the plan.
    if (plan.isEmpty() && plan.leftOut > 0) {
        QLabel *full = plainTextLabel(text("storage_cache_full"), TextStyle::bodySmall, ColorRole::error);
        full->setObjectName(QStringLiteral("cache-full"));
        column->addWidget(full);
    }

    // The progress line with its cancel button takes the place of the refill and clear buttons.
    if (fill) {
        column->addWidget(fillLine(*fill));
        return figures;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (!plan.isEmpty()) {
        auto *refill = new KitButton(text("storage_refill"), KitButton::Style::text);
        refill->setObjectName(QStringLiteral("cache-refill"));
        refill->setLeadingIcon(QStringLiteral("cloud_download"));
        // The plan is captured by value, since the click comes long after this method has
        // returned.
        connect(refill, &QAbstractButton::clicked, this,
                [this, plan] { runDetached(_refill(plan), lcSettingsPages(), "cache fill: "); });
        buttons->addWidget(refill);
    }
    if (media > 0) {
        auto *clear = new KitButton(text("storage_clear_media"), KitButton::Style::text);
        clear->setObjectName(QStringLiteral("cache-clear"));
        clear->setLeadingIcon(QStringLiteral("cleaning_services"));
        connect(clear, &QAbstractButton::clicked, this,
                [this] { runDetached(_clearMedia(), lcSettingsPages(), "clearing the media cache: "); });
        buttons->addWidget(clear);
    }
    column->addLayout(buttons);
    return figures;
}

QWidget *LocalStorageBlock::fillLine(const CacheFillProgress &progress) {
    const QString language = _state.locale();
    const QLocale locale(language);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("cache-fill"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QProgressBar;
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setAccessibleName(l10n::trLang(language, QStringLiteral("loading")));
    // A range of 0 to 0 makes QProgressBar show a moving busy bar, used until the first byte has
    // arrived.
    if (progress.bytesDone < 1) {
        bar->setRange(0, 0);
    } else {
        // QProgressBar counts in int, which large byte counts would overflow, so the fraction is
        // scaled to thousandths: 0.375 becomes 375.
        bar->setRange(0, 1000);
        bar->setValue(int(progress.fraction() * 1000));
    }
    column->addWidget(bar);
    auto *line = new QHBoxLayout;
    const QString counts = l10n::trLang(language, QStringLiteral("storage_refill_progress"),
                                        {{QStringLiteral("done"), QString::number(progress.filesDone)},
                                         {QStringLiteral("total"), QString::number(progress.filesTotal)}}) +
                           QStringLiteral(" · ") + formatSize(locale, progress.bytesDone) + QStringLiteral(" / ") +
                           formatSize(locale, progress.bytesTotal);
    line->addWidget(plainTextLabel(counts, TextStyle::bodySmall, ColorRole::onSurfaceVariant), 1);
    auto *cancel = new KitButton(l10n::trLang(language, QStringLiteral("cancel")), KitButton::Style::text);
    cancel->setObjectName(QStringLiteral("cache-cancel"));
    // Only asks for the stop; the line goes away when the state reports the change to onState().
    connect(cancel, &QAbstractButton::clicked, this, [this] { _state.cancelCacheFill(); });
    line->addWidget(cancel);
    column->addLayout(line);
    return box;
}

QCoro::Task<> LocalStorageBlock::_pickLimit() {
    if (!_usage)
        co_return;
    QPointer<LocalStorageBlock> self(this);
    const QString language = _state.locale();
    const QLocale locale(language);
    // The account's maximum as the state last gave it to the local store.
    const qint64 max = _state.db() ? _state.prefs().getInt(QStringLiteral("cache_account_max")).value_or(LocalDb::unlimited)
                                   : LocalDb::unlimited;
    // The callbacks hold what they need by value and do not refer to the block, which may be gone
    // while the dialog is open.
    const std::function<QString(const qint64 &)> keyOf = [](const qint64 &bytes) {
        return QStringLiteral("cache-size-") + QString::number(bytes);
    };
    const std::function<QString(const qint64 &)> labelOf = [locale](const qint64 &bytes) {
        return cacheLimitLabel(locale, bytes);
    };
    const std::function<QString(const qint64 &)> iconOf = [](const qint64 &) { return QStringLiteral("sd_storage"); };
    // An account without a maximum gets no note.
    const QString note = max == LocalDb::unlimited
                             ? QString()
                             : l10n::trLang(language, QStringLiteral("storage_limit_max"),
                                            {{QStringLiteral("size"), formatSize(locale, max)}});
    const std::optional<qint64> picked =
        co_await pickChoice<qint64>(this, LocalDb::choicesUpTo(max), _usage->limit, keyOf, labelOf,
                                    l10n::trLang(language, QStringLiteral("storage_limit")), iconOf, note);
    if (picked && self)
        co_await _setLimit(*picked);
}

// Asks only when the new limit is below what is stored: with 700 MB in use, 500 MB needs a
// confirmation and 800 MB does not. The present limit is no change and ends at once.
QCoro::Task<> LocalStorageBlock::_setLimit(qint64 value) {
    if (!_usage || value == _usage->limit)
        co_return;
    QPointer<LocalStorageBlock> self(this);
    if (value < _usage->total()) {
        const bool confirmed = co_await confirmDialog(
            this, l10n::trLang(_state.locale(), QStringLiteral("storage_limit_confirm")), {}, true);
        if (!confirmed || !self)
            co_return;
    }
    AppState *app = &_state;
    const std::function<QCoro::Task<>()> change = [app, value] { return app->setCacheLimit(value); };
    // The outcome is not examined: after a failure too, _refresh() shows the limit that really
    // applies.
    co_await runAction(this, change);
    if (self)
        co_await _refresh();
}

QCoro::Task<> LocalStorageBlock::_clearMedia() {
    QPointer<LocalStorageBlock> self(this);
    const QString language = _state.locale();
    const bool confirmed =
        co_await confirmDialog(this, l10n::trLang(language, QStringLiteral("storage_clear_confirm")),
                               l10n::trLang(language, QStringLiteral("storage_clear_media")), true);
    if (!confirmed || !self)
        co_return;
    AppState *app = &_state;
    const std::function<QCoro::Task<>()> clear = [app] { return app->clearLocalMedia(); };
    // The closing message is handed to runAction() and not shown here, as this method does not
    // look at the outcome.
    co_await runAction(this, clear, l10n::trLang(language, QStringLiteral("storage_cleared")));
    if (self)
        co_await _refresh();
}

// The plan is a copy kept in the coroutine, because a redraw can delete the button that held it.
// It serves the question only; fillCache() is called without it.
QCoro::Task<> LocalStorageBlock::_refill(CachePlan<AttachmentRef> plan) {
    QPointer<LocalStorageBlock> self(this);
    const QString language = _state.locale();
    const QLocale locale(language);
    QStringList paragraphs{l10n::trLang(language, QStringLiteral("storage_refill_confirm"),
                                        {{QStringLiteral("count"), QString::number(plan.attachments.size())},
                                         {QStringLiteral("size"), formatSize(locale, plan.totalBytes)}})};
    if (plan.leftOut > 0)
        paragraphs.append(l10n::trLang(language, QStringLiteral("storage_refill_skipped"),
                                       {{QStringLiteral("count"), QString::number(plan.leftOut)}}));
    // Asked before the dialog, so that the warning about mobile data can be part of the question.
    // It is an await of its own, hence the extra test of the block.
    const bool unmetered = co_await unmeteredNetwork();
    if (!self)
        co_return;
    if (!unmetered)
        paragraphs.append(l10n::trLang(language, QStringLiteral("storage_refill_mobile")));
    const bool confirmed =
        co_await confirmDialog(this, paragraphs.join(QStringLiteral("\n\n")), l10n::trLang(language, QStringLiteral("download")));
    if (!confirmed || !self)
        co_return;
    // A failed fill is told by the action runner; the figures are read again either way.
    AppState *app = &_state;
    const std::function<QCoro::Task<CacheFillResult>()> fill = [app] { return app->fillCache(); };
    const std::optional<CacheFillResult> result = co_await runAction(this, fill);
    if (!self)
        co_return;
    co_await _refresh();
    // Silent without a result or when nothing was tried. 12 fetched and 0 failed gives the "done"
    // text, 12 and 3 the one with both numbers, 0 and 0 none. The block is tested again because
    // _refresh() is another await.
    if (!self || !result || result->fetched + result->failed == 0)
        co_return;
    const QString done =
        result->failed == 0
            ? l10n::trLang(language, QStringLiteral("storage_refill_done"), {{QStringLiteral("count"), QString::number(result->fetched)}})
            : l10n::trLang(language, QStringLiteral("storage_refill_failed"),
                           {{QStringLiteral("count"), QString::number(result->fetched)},
                            {QStringLiteral("failed"), QString::number(result->failed)}});
    showMessage(this, done);
}
