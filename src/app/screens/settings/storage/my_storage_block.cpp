/*
 * Shows how much of the account's space is used, with a level colour, notes on limits that will
 * change, amounts per kind and rows that open the file list and the automatic cleaning. The block
 * fetches a summary through _load(), stores it and lets rebuild() replace its single content
 * widget with a card drawn from it. A new load follows when the account's entitlement changes or
 * when a page opened from the card is done. Since loads run detached, they check that both the
 * block and the state still exist before using them after the wait.
 */
#include "screens/settings/storage/my_storage_block.h"

#include "api/detached.h"
#include "api/json.h"
#include "api/me.h"
#include "screens/settings/settings_open.h"
#include "screens/settings/settings_rows.h"
#include "screens/settings/storage/auto_clean_page.h"
#include "screens/settings/storage/my_files_page.h"
#include "screens/settings/storage/storage_figures.h"
#include "screens/settings/storage/storage_parts.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/account_level.h"
#include "widgets/flow_layout.h"
#include "widgets/formatters.h"
#include "widgets/settings_card.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;

namespace {

const QColor kAmber = QColor(0xB2, 0x6A, 0x00);

// Amber text: the bar's amber is too faint for text on either surface
// (4.2:1 on white, 3.8:1 on the dark card), so text takes a deeper tone in
// a light theme and a lighter one in a dark theme.
QColor amberText() {
    return toolkit::Theme::current().dark() ? QColor(0xE8, 0xA3, 0x3D) : QColor(0x94, 0x58, 0x00);
}

QColor levelColor(double fraction) {
    const toolkit::Theme &theme = toolkit::Theme::current();
    if (fraction >= 0.95)
        return theme.color(ColorRole::error);
    if (fraction >= 0.8)
        return kAmber;
    return theme.color(ColorRole::primary);
}

// The level colour for text.
QColor levelText(double fraction) { return fraction >= 0.95 || fraction < 0.8 ? levelColor(fraction) : amberText(); }

// Sets the palette role that a label draws its text with, and returns the same label so that the
// call can be nested in addWidget().
QLabel *coloured(QLabel *label, const QColor &color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

MyStorageBlock::MyStorageBlock(AppState &state, QWidget *parent)
    : QWidget(parent), _state(state), _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("my-storage"));
    _layout->setContentsMargins(0, 0, 0, 0);
    // The signal tells nothing about what changed, so the handler compares entitlements. Before
    // the first summary there is nothing to refresh, and the load started by the constructor is
    // still to bring it.
    connect(&state, &AppState::changed, this, [this] {
        if (!_summary || !_state.me())
            return;
        const QString entitlement = _state.me()->entitlement();
        // The load itself moves the account between the two sources of its
        // figures (the account and the storage summary): going back to the
        // entitlement from before the last load is no change to follow.
        if (entitlement == _entitlement || entitlement == _entitlementBefore)
            return;
        // Stored before the load is queued, so that further signals with the same entitlement do
        // not queue another one.
        _entitlement = entitlement;
        // Deferred to the event loop, so the load does not start while the state is still sending
        // its signal.
        QTimer::singleShot(0, this, [this] { runDetached(_load(), lcSettingsPages(), "storage summary: "); });
    });
    rebuild();
    QTimer::singleShot(0, this, [this] { runDetached(_load(), lcSettingsPages(), "storage summary: "); });
}

// The entitlement is noted on both sides of the request. If it was A before and B after, later
// signals that carry A or B are ignored by the handler in the constructor, and C starts a new
// load; without this pair, a load that moves the value itself could set off the next one.
QCoro::Task<> MyStorageBlock::_load() {
    QPointer<MyStorageBlock> self(this);
    // The state can go first when the program ends while a load runs.
    const QPointer<AppState> alive(&_state);
    AppState &app = _state;
    _entitlementBefore = app.me() ? app.me()->entitlement() : QString();
    try {
        const MyStorage summary = co_await app.myStorage();
        if (!self || !alive)
            co_return;
        if (app.me())
            _entitlement = app.me()->entitlement();
        _summary = summary;
    } catch (const std::exception &error) {
        if (!self || !alive)
            co_return;
        qCInfo(lcSettingsPages) << "storage summary:" << error.what();
        // Ends the progress line when the first load fails. If an earlier load succeeded, its
        // summary is still held and the card stays with those figures.
        _failed = true;
    }
    rebuild();
}

void MyStorageBlock::rebuild() {
    // Out of the tree at once; deleted later, as a button may be inside its own click.
    if (_content) {
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
        _content = nullptr;
    }
    // A summary wins over a failure, so a failed refresh does not remove the card. With neither
    // the progress line is shown, and after a failed first load the block stays empty.
    if (_summary)
        _content = card();
    else if (!_failed)
        _content = thinProgress(l10n::trLang(_state.locale(), QStringLiteral("loading")));
    if (_content) {
        _layout->addWidget(_content);
        _content->show();
    }
}

// Needs a loaded summary, which rebuild() checks before calling. The card is a snapshot: a change
// in the figures reaches it through another rebuild().
QWidget *MyStorageBlock::card() {
    const MyStorage &summary = *_summary;
    const QString language = _state.locale();
    const QLocale locale(language);
    const auto text = [&language](const char *key, const l10n::Params &params = {}) {
        return l10n::trLang(language, QString::fromLatin1(key), params);
    };
    const toolkit::Theme &theme = toolkit::Theme::current();
    const double fraction = spaceFraction(summary);
    const QColor level = levelColor(fraction);

    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(smallIcon(QStringLiteral("cloud_queue"), theme.color(ColorRole::primary), 22));
    header->addWidget(plainTextLabel(text("my_space"), TextStyle::titleMedium, ColorRole::onSurface), 1);
    column->addLayout(header);

    if (_state.me() && _state.me()->raw().contains("plan")) {
        // An account with its own quota gets a text in place of the size. For a young account the
        // suffix stays empty, because the note further down already gives the present size along
        // with the later one.
        QString suffix;
        if (summary.ownQuota)
            suffix = text("level_own_space");
        else if (!summary.youngUntil)
            suffix = formatSpace(locale, summary.quotaBytes);
        column->addWidget(new AccountLevel(*_state.me(), suffix));
    }

    QLabel *used = plainTextLabel(formatSpace(locale, summary.usedBytes) + QStringLiteral(" / ") +
                                      formatSpace(locale, summary.quotaBytes),
                                  TextStyle::titleLarge, ColorRole::onSurface);
    QFont bold = used->font();
    bold.setBold(true);
    used->setFont(bold);
    used->setObjectName(QStringLiteral("space-used"));
    if (fraction >= 0.8)
        coloured(used, levelText(fraction));
    column->addWidget(used);

    // Without a positive quota there is no bar to fill. The length is clamped, so a use of 1.2
    // draws a full bar, while the colour was chosen from the unclamped fraction.
    if (summary.quotaBytes > 0)
        column->addWidget(new StorageBar({{std::clamp(fraction, 0.0, 1.0), level}}, 1.0));

    const QString noteKey = spaceNoteKey(fraction);
    QLabel *note = plainTextLabel(l10n::trLang(language, noteKey), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    note->setObjectName(QStringLiteral("space-note"));
    if (fraction >= 0.8)
        coloured(note, levelText(fraction));
    column->addWidget(note);

    if (summary.youngUntil) {
        // A negative limit stands for unlimited and is put into words, as it cannot be formatted
        // as a size.
        const QString later = summary.cacheMaxBytes < 0 ? text("space_unlimited").toLower()
                                                         : formatSpace(locale, summary.cacheMaxBytes);
        QLabel *young = plainTextLabel(text("my_space_young", {{QStringLiteral("size"), formatSpace(locale, summary.quotaBytes)},
                                                                {QStringLiteral("later"), later},
                                                                {QStringLiteral("date"), numericDate(*summary.youngUntil)}}),
                                       TextStyle::bodySmall, ColorRole::onSurfaceVariant);
        young->setObjectName(QStringLiteral("space-young"));
        column->addWidget(young);
    }
    if (summary.spaceUntil) {
        QLabel *until = plainTextLabel(text("my_space_until", {{QStringLiteral("date"), numericDate(*summary.spaceUntil)},
                                                                {QStringLiteral("size"), formatSpace(locale, summary.laterBytes)}}),
                                       TextStyle::bodySmall, ColorRole::onSurface);
        until->setObjectName(QStringLiteral("space-until"));
        column->addWidget(coloured(until, amberText()));
    }
    // amounts() returns null when no kind takes any space, and then the card gets no empty line.
    if (QWidget *perKind = amounts())
        column->addWidget(perKind);

    QList<QWidget *> children{block};
    auto *files = new SettingsRow({.icon = QStringLiteral("folder_open"),
                                   .title = text("manage_files"),
                                   .chevron = true,
                                   .onTap = [this] {
                                       // The page is created on the tap and not with the card, so
                                       // its own first load does not run until it is wanted.
                                       runDetached(_open(new MyFilesPage(_state)), lcSettingsPages(), "my files: ");
                                   }});
    files->setObjectName(QStringLiteral("manage-files"));
    children.append(files);
    // A quota of zero still gets this row, although it gets no bar above.
    if (summary.quotaBytes >= 0) {
        auto *clean = new SettingsRow({.icon = QStringLiteral("auto_delete"),
                                       .title = text("auto_clean"),
                                       .subtitle = cleanKindsLabel(language, summary),
                                       .chevron = true,
                                       .onTap = [this] {
                                           runDetached(_open(new AutoCleanPage(_state, *_summary)), lcSettingsPages(),
                                                       "automatic cleaning: ");
                                       }});
        clean->setObjectName(QStringLiteral("auto-clean-page"));
        children.append(clean);
    }
    return new SettingsCard(children);
}

// Walks the kinds in the fixed order of storageKinds() and not in that of the map, so the items
// keep their places between loads. A kind missing from the summary counts as 0 and is skipped like
// an empty one.
QWidget *MyStorageBlock::amounts() {
    const QLocale locale(_state.locale());
    const QColor muted = toolkit::Theme::current().color(ColorRole::onSurfaceVariant);
    QList<QWidget *> items;
    for (const QString &kind : storageKinds()) {
        const qint64 bytes = _summary->byKind.value(kind, 0);
        if (bytes > 0)
            items.append(amountItem(smallIcon(kindIcon(kind), muted), l10n::tr(locale, kindPluralKey(kind)),
                                    formatSpace(locale, bytes)));
    }
    if (items.isEmpty())
        return nullptr;
    auto *flow = new QWidget;
    auto *layout = new FlowLayout(flow, 16, 6);
    for (QWidget *item : items)
        layout->addWidget(item);
    return flow;
}

// The summary is fetched again once openSettings() has finished, because files may have been
// deleted on the page and the figures on the card would then be out of date. If the block is gone
// by then, nothing more is done.
QCoro::Task<> MyStorageBlock::_open(QWidget *page) {
    QPointer<MyStorageBlock> self(this);
    co_await openSettings(this, page);
    if (self)
        co_await _load();
}
