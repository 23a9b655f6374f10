/*
 * Shows the traffic counters as one total row and a row per kind, and offers a reset. The page
 * hooks itself into the onChange callback of DataUsage; a change there queues one rebuild(), which
 * reads the counters again and replaces all rows. _reset() only clears the counters after a
 * confirmation, and drawing is left to the callback. The callback is a single slot, so the page
 * fills it on construction and empties it on destruction.
 */
#include "screens/settings/storage/data_usage_page.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "state/data_usage.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/formatters.h"
#include "widgets/settings_card.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

using toolkit::ColorRole;
using toolkit::TextStyle;

namespace {

// The name feeds three strings: "media" gives the object name "data-used-media", its "-amount"
// label and the text key "data_used_media".
struct TrafficKind {
    DataKind kind;
    const char *name;
    const char *icon;
};

// The total is summed over this table, so a kind without an entry would be missing from its own
// row and from the total.
constexpr TrafficKind kTrafficKinds[] = {
    {DataKind::messages, "messages", "chat_bubble_outline"},
    {DataKind::media, "media", "photo_library"},
    {DataKind::calls, "calls", "call"},
};

} // namespace

// Uses the shared counters; the other constructor accepts any DataUsage, which must outlive the
// page because the destructor writes to it.
DataUsagePage::DataUsagePage(AppState &state, QWidget *parent) : DataUsagePage(state, DataUsage::instance(), parent) {}

DataUsagePage::DataUsagePage(AppState &state, DataUsage &usage, QWidget *parent)
    : SettingsPage(l10n::trLang(state.locale(), QStringLiteral("data_used")), {}, {}, parent), _state(state),
      _usage(usage) {
    setObjectName(QStringLiteral("data-used-page"));
    // Traffic can change the counters many times a frame: one rebuild per turn of the loop.
    QPointer<DataUsagePage> self(this);
    // The flag turns a burst into one rebuild: of fifty changes in one turn, the first starts the
    // timer and the other forty-nine return here.
    _usage.onChange = [self] {
        if (!self || self->_rebuildQueued)
            return;
        self->_rebuildQueued = true;
        // With the page as context object, Qt drops the timer call if the page is destroyed first.
        QTimer::singleShot(0, self, [self] {
            if (!self)
                return;
            // Cleared before rebuilding, so a change that arrives during the rebuild can queue the
            // next one.
            self->_rebuildQueued = false;
            self->rebuild();
        });
    };
    rebuild();
}

// Ends the calls into this page; the counters go on without a listener.
DataUsagePage::~DataUsagePage() { _usage.onChange = nullptr; }

void DataUsagePage::rebuild() {
    const QString language = _state.locale();
    const QLocale locale(language);
    const auto text = [&language](const QString &key, const l10n::Params &params = {}) {
        return l10n::trLang(language, key, params);
    };
    const auto line = [&](qint64 sent, qint64 received) {
        return text(QStringLiteral("data_used_line"), {{QStringLiteral("sent"), formatSize(locale, sent)},
                                                      {QStringLiteral("received"), formatSize(locale, received)}});
    };
    const auto amount = [&](qint64 bytes, const QString &key) {
        QLabel *label = plainTextLabel(formatSize(locale, bytes), TextStyle::labelLarge, ColorRole::onSurface);
        // Keeps number and unit on one line beside the title.
        label->setWordWrap(false);
        label->setObjectName(key + QStringLiteral("-amount"));
        return label;
    };
    qint64 sent = 0;
    qint64 received = 0;
    QList<QWidget *> kinds;
    for (const TrafficKind &kind : kTrafficKinds) {
        const qint64 kindSent = _usage.sent(kind.kind);
        const qint64 kindReceived = _usage.received(kind.kind);
        // The total uses the very values shown in the rows, so they agree: 100 sent and 300
        // received plus 50 and 50 give 150, 350 and an amount of 500.
        sent += kindSent;
        received += kindReceived;
        const QString key = QStringLiteral("data-used-") + QString::fromLatin1(kind.name);
        auto *row = new SettingsRow({.icon = QString::fromLatin1(kind.icon),
                                     .title = text(QStringLiteral("data_used_") + QString::fromLatin1(kind.name)),
                                     .subtitle = line(kindSent, kindReceived),
                                     .trailing = amount(kindSent + kindReceived, key)});
        row->setObjectName(key);
        kinds.append(row);
    }
    auto *total = new SettingsRow({.icon = QStringLiteral("swap_vert"),
                                   .title = text(QStringLiteral("data_used_total")),
                                   .subtitle = line(sent, received),
                                   .trailing = amount(sent + received, QStringLiteral("data-used-total"))});
    total->setObjectName(QStringLiteral("data-used-total"));
    auto *reset = new SettingsRow({.icon = QStringLiteral("restart_alt"),
                                   .title = text(QStringLiteral("data_used_reset")),
                                   .onTap = [this] { runDetached(_reset(), lcSettingsPages(), "data usage reset: "); }});
    reset->setObjectName(QStringLiteral("data-used-reset"));
    setChildren({new SettingsCard({total}), new SettingsSection(text(QStringLiteral("data_used_by_kind"))),
                 new SettingsCard(kinds),
                 new SettingsNote(text(QStringLiteral("data_used_since"),
                                       {{QStringLiteral("date"), numericDate(_usage.since())}})),
                 new SettingsCard({reset}), new SettingsNote(text(QStringLiteral("data_used_note")))});
}

// Leaves the rows as they are: rebuild() runs from the constructor and from onChange, not from
// here.
QCoro::Task<> DataUsagePage::_reset() {
    QPointer<DataUsagePage> self(this);
    const QString label = l10n::trLang(_state.locale(), QStringLiteral("data_used_reset"));
    const bool confirmed =
        co_await confirmDialog(this, l10n::trLang(_state.locale(), QStringLiteral("data_used_reset_confirm")), label);
    // The page is tested as well as the answer, because _usage is reached through it.
    if (confirmed && self)
        _usage.reset();
}
