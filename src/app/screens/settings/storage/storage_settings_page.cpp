/*
 * Puts together the storage page and runs its choices for automatic download. The page itself only
 * stacks blocks; AutoDownloadBlock keeps itself current by listening to AppState. A tap on one of
 * its tiles starts pickAutoDownload(), which asks for a choice and hands it to AppState. The new
 * value is not written into the tile: it shows up when AppState reports a change and rebuild()
 * reads the choices again.
 */
#include "screens/settings/storage/storage_settings_page.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/settings/settings_registry.h"
#include "screens/settings/settings_rows.h"
#include "screens/settings/storage/local_storage_block.h"
#include "screens/settings/storage/my_storage_block.h"
#include "screens/settings/storage/storage_figures.h"
#include "state/app_state.h"
#include "widgets/common.h"
#include "widgets/pick_choice.h"
#include "widgets/settings_card.h"
#include "widgets/settings_parts.h"

#include <QVBoxLayout>

namespace {

// An order of its own, different from storageKinds(); it sets both the order of the tiles and that
// of the parts in the shape string.
const QStringList &downloadKinds() {
    static const QStringList kinds{QStringLiteral("photo"), QStringLiteral("audio"), QStringLiteral("video"),
                                   QStringLiteral("document")};
    return kinds;
}

// The result is part of translation keys and object names, so it has to stay the same in every
// language.
QString choiceName(AppState::AutoDownload choice) {
    // A stored "wifi" is offered and shown as "always".
    return choice == AppState::AutoDownload::never ? QStringLiteral("never") : QStringLiteral("always");
}

// The kind is taken by value because the coroutine is suspended while the picker is open, when a
// reference to the caller's string might no longer hold.
QCoro::Task<> pickAutoDownload(QWidget *context, AppState &state, QString kind) {
    const QString language = state.locale();
    const AppState::AutoDownload current = state.autoDownload(kind);
    const std::function<QString(const AppState::AutoDownload &)> keyOf = [kind](const AppState::AutoDownload &choice) {
        return QStringLiteral("auto-dl-") + kind + QLatin1Char('-') + choiceName(choice);
    };
    const std::function<QString(const AppState::AutoDownload &)> labelOf = [language](const AppState::AutoDownload &choice) {
        return l10n::trLang(language, QStringLiteral("auto_dl_") + choiceName(choice));
    };
    // The picker marks what the tile shows, so a stored "wifi" is marked as "always".
    const AppState::AutoDownload shown =
        current == AppState::AutoDownload::wifi ? AppState::AutoDownload::always : current;
    const std::optional<AppState::AutoDownload> picked = co_await pickChoice<AppState::AutoDownload>(
        context, AppState::autoDownloadChoices(), shown, keyOf, labelOf, l10n::trLang(language, kindPluralKey(kind)));
    // Closing the picker or choosing the marked entry writes nothing. A stored "wifi" therefore
    // stays as it is when "always" is picked.
    if (!picked || *picked == shown)
        co_return;
    // Kept in a local variable, and so in the coroutine's frame, until runAction() has finished
    // with it.
    const std::function<QCoro::Task<>()> change = [&state, kind, choice = *picked] {
        return state.setAutoDownload(kind, choice);
    };
    co_await runAction(context, change);
}

// The rows of the storage by conversation and of the data usage, where available.
QWidget *entryRows(AppState &state, QWidget *page) {
    QList<QWidget *> rows;
    // One id drives the whole row: "data_used" gives the entry to open, the object name
    // "storage-data_used" and the subtitle key "data_used_sub".
    for (const char *id : {"storage_by_chat", "data_used"}) {
        const QString entryId = QString::fromLatin1(id);
        if (!settingsEntry(entryId).available(state))
            continue;
        // The tap captures the id by value, as it comes long after this loop has ended.
        rows.append(entryRow(state, entryId, QStringLiteral("storage-") + entryId,
                             {.subtitle = l10n::trLang(state.locale(), entryId + QStringLiteral("_sub")),
                              .chevron = true,
                              .onTap = [page, &state, entryId] { openEntry(page, state, entryId); }}));
    }
    return new SettingsCard(rows);
}

} // namespace

StorageSettingsPage::StorageSettingsPage(AppState &state, QWidget *parent)
    : SettingsPage(l10n::trLang(state.locale(), QStringLiteral("storage_device")), {}, {}, parent) {
    setObjectName(QStringLiteral("storage-page"));
    // The order here is the order on the page, from the account's space down to the automatic
    // download.
    setChildren({new MyStorageBlock(state), new SettingsCard({new LocalStorageBlock(state)}),
                 new SettingsNote(l10n::trLang(state.locale(), QStringLiteral("storage_intro"))), entryRows(state, this),
                 new AutoDownloadBlock(state)});
}

AutoDownloadBlock::AutoDownloadBlock(AppState &state, QWidget *parent) : QWidget(parent), _state(state) {
    setObjectName(QStringLiteral("auto-download"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Any change of AppState arrives here, related to downloads or not; the comparison in
    // rebuild() keeps the unrelated ones cheap.
    connect(&state, &AppState::changed, this, &AutoDownloadBlock::rebuild);
    rebuild();
}

void AutoDownloadBlock::rebuild() {
    const QString language = _state.locale();
    // Rebuilt only when a choice or the language changed.
    QString shape = language;
    // With English and videos turned off this gives "en|always|always|never|always". Since
    // choiceName() maps "wifi" to "always", a change between these two leaves the string alone and
    // needs no new tiles.
    for (const QString &kind : downloadKinds())
        shape += QLatin1Char('|') + choiceName(_state.autoDownload(kind));
    if (shape == _shape)
        return;
    _shape = shape;
    QList<QWidget *> rows;
    for (const QString &kind : downloadKinds()) {
        auto *row = new ChoiceTile({.icon = kindIcon(kind),
                                    .title = l10n::trLang(language, kindPluralKey(kind)),
                                    .value = l10n::trLang(language, QStringLiteral("auto_dl_") + choiceName(_state.autoDownload(kind))),
                                    .onTap = [this, kind] {
                                        // The kind is copied into the tap, while the state is
                                        // reached through the block that owns the tile.
                                        runDetached(pickAutoDownload(this, _state, kind), lcSettingsPages(),
                                                    "automatic download: ");
                                    }});
        row->setObjectName(QStringLiteral("auto-dl-") + kind);
        rows.append(row);
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SettingsSection(l10n::trLang(language, QStringLiteral("auto_download"))));
    column->addWidget(new SettingsCard(rows));
    column->addWidget(new SettingsNote(l10n::trLang(language, QStringLiteral("auto_download_note"))));
    // Out of the tree at once; deleted later, as a row may be inside its own tap.
    if (_content) {
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    // Set after the old content has been let go, since the lines above still need the old pointer.
    _content = content;
    layout()->addWidget(content);
    // A child added to a parent that is already on screen stays hidden until it is shown, so this
    // avoids a moment without content.
    content->show();
}
