/*
 * Shows the account's stored files as a list that can be filtered, sorted, selected, deleted and
 * downloaded. The page keeps its whole state in a few members (loaded rows, selected ids, download
 * marks, loading flag, error) and draws by rebuilding: a handler changes that state, then
 * rebuild() sets the bar and makes the column's widgets anew. Loading, picking, deleting and
 * downloading are coroutines started through runDetached, so the page can be destroyed while one
 * is suspended; they hold a QPointer to it and test that before touching members again. Picking
 * another kind or sort and deleting both end in _load(true), which drops the rows and the
 * selection together.
 */
#include "screens/settings/storage/my_files_page.h"

#include "api/conversation.h"
#include "api/detached.h"
#include "api/me.h"
#include "api/message.h"
#include "l10n/l10n.h"
#include "screens/lock/app_lock_access.h"
#include "screens/lock/verify_identity.h"
#include "screens/settings/settings_rows.h"
#include "screens/settings/storage/storage_figures.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/formatters.h"
#include "widgets/pick_choice.h"
#include "widgets/settings_card.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

using toolkit::ColorRole;
using toolkit::TextStyle;

namespace {

QToolButton *barButton(const QString &key) {
    auto *button = new QToolButton;
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(24, 24));
    return button;
}

// The buttons have an icon and no text, so the label serves both as the tooltip and as the name
// that assistive tools read out.
void setLook(QToolButton *button, const QString &icon, const QString &label, const QColor &color) {
    button->setIcon(toolkit::icon(icon, color));
    button->setToolTip(label);
    button->setAccessibleName(label);
}

QLabel *centred(const QString &text, const QString &key) {
    QLabel *label = plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(24, 32, 24, 32);
    label->setObjectName(key);
    return label;
}

} // namespace

// The public constructor delegates so that the title, column and two bar buttons exist before the
// base class is built: SettingsScaffold needs them as arguments, and the members must keep
// pointers to the same widgets.
MyFilesPage::MyFilesPage(AppState &state, QWidget *parent)
    : MyFilesPage(state, plainTextLabel({}, TextStyle::titleLarge, ColorRole::onSurface), new SettingsColumn,
                  barButton(QStringLiteral("files-all")), barButton(QStringLiteral("files-delete")), parent) {}

MyFilesPage::MyFilesPage(AppState &state, QLabel *title, SettingsColumn *column, QToolButton *all, QToolButton *remove,
                         QWidget *parent)
    : SettingsScaffold(title, column, {all, remove}, parent), _state(state), _column(column), _title(title), _all(all),
      _remove(remove) {
    setObjectName(QStringLiteral("my-files-page"));
    // A minimum width of 1 lets the layout squeeze the title below the width of its text instead
    // of forcing the whole bar to be wider.
    _title->setMinimumWidth(1);
    connect(_all, &QToolButton::clicked, this, [this] { selectAll(); });
    connect(_remove, &QToolButton::clicked, this,
            [this] { runDetached(_delete(), lcSettingsPages(), "deleting stored files: "); });
    // _loading starts as true, so this first build shows the busy bar and not the "no files" text.
    rebuild();
    // After the first frame.
    QTimer::singleShot(0, this, [this] { runDetached(_load(true), lcSettingsPages(), "stored files: "); });
}

// Reads the locale on each call, so texts follow the current language at the next rebuild().
QString MyFilesPage::text(const QString &key, const l10n::Params &params) const {
    return l10n::trLang(_state.locale(), key, params);
}

// Takes two matching steps: the message with the file's message id, then the attachment with the
// file's own id. If either is not among the loaded messages, or the attachment has no name, the
// result falls through to the kind's name. A locked conversation is excluded before its messages
// are read, so its document names do not show up in this list.
QString MyFilesPage::title(const AppState &state, const StoredFile &file) {
    const QString language = state.locale();
    if (file.messageId && file.category == QLatin1String("document") && !state.isLocked(file.conversationId)) {
        for (const Message &message : state.messages(file.conversationId)) {
            if (message.id != *file.messageId)
                continue;
            for (const AttachmentRef &attachment : message.attachments)
                if (attachment.id == file.id) {
                    if (!attachment.name.isEmpty())
                        return attachment.name;
                    break;
                }
            break;
        }
    }
    return l10n::trLang(language, QStringLiteral("kind_one_") + file.category);
}

// For example, 1200 ids give slices of 500, 500 and 200, because mid() stops at the end of the
// list. An empty list gives no slices, and so no requests.
QList<QList<qint64>> MyFilesPage::deletionSlices(const QList<qint64> &ids) {
    QList<QList<qint64>> slices;
    for (qsizetype offset = 0; offset < ids.size(); offset += kDeleteSlice)
        slices.append(ids.mid(offset, kDeleteSlice));
    return slices;
}

// Must follow each change to the rows, selection, download marks, loading flag or error, because
// the widgets hold copies of those values and do not watch them.
void MyFilesPage::rebuild() {
    const toolkit::Theme &theme = toolkit::Theme::current();
    _title->setText(_selection.isEmpty()
                        ? text(QStringLiteral("manage_files"))
                        : text(QStringLiteral("files_selected"),
                               {{QStringLiteral("count"), QString::number(_selection.size())}}));
    _all->setVisible(!_rows.isEmpty());
    // The test for rows comes first because an empty list with an empty selection would otherwise
    // count as everything selected (0 == 0).
    const bool everything = !_rows.isEmpty() && _selection.size() == _rows.size();
    setLook(_all, everything ? QStringLiteral("deselect") : QStringLiteral("select_all"), text(QStringLiteral("select_all")),
            theme.color(ColorRole::onSurface));
    _remove->setEnabled(!_selection.isEmpty());
    setLook(_remove, QStringLiteral("delete_outline"), text(QStringLiteral("delete")),
            theme.color(_selection.isEmpty() ? ColorRole::outline : ColorRole::onSurface));
    _column->setChildren(content());
}

// Values and label keys are paired by index, so an entry added to one list needs its partner at
// the same place in the other. The first kind, a default QString, is also what _kind starts with,
// and it carries the label for all kinds.
QList<QWidget *> MyFilesPage::content() {
    const QStringList kinds{QString(), QStringLiteral("video"), QStringLiteral("photo"), QStringLiteral("audio"),
                            QStringLiteral("document")};
    const QStringList kindLabels{QStringLiteral("kind_all"), QStringLiteral("storage_videos"),
                                 QStringLiteral("storage_photos"), QStringLiteral("storage_audios"),
                                 QStringLiteral("storage_documents")};
    const QStringList sorts{QStringLiteral("size"), QStringLiteral("oldest"), QStringLiteral("newest")};
    const QStringList sortLabels{QStringLiteral("sort_size"), QStringLiteral("sort_oldest"), QStringLiteral("sort_newest")};
    QList<QWidget *> children{
        new SettingsCard({selector(QStringLiteral("kind"), QStringLiteral("filter_list"), QStringLiteral("files_kind"), kinds,
                                   kindLabels, _kind),
                          selector(QStringLiteral("sort"), QStringLiteral("sort"), QStringLiteral("files_sort"), sorts,
                                   sortLabels, _sort)}),
        new SettingsNote(text(QStringLiteral("manage_files_note")))};
    // An error takes the place of the rows, but the selector card stays above it, so picking a
    // different kind or sort can start a fresh load.
    if (_error) {
        children.append(centred(*_error, QStringLiteral("files-error")));
        return children;
    }
    if (_rows.isEmpty() && !_loading) {
        children.append(centred(text(QStringLiteral("no_files")), QStringLiteral("files-empty")));
        return children;
    }
    QList<QWidget *> rows;
    for (const StoredFile &file : _rows)
        rows.append(fileRow(file));
    if (!rows.isEmpty())
        children.append(new SettingsCard(rows));
    // While a page is loading the busy bar stands where the "load more" button would be, so the
    // same next page cannot be asked for twice from here. A range of 0 to 0 makes the bar run
    // without a known end.
    if (_loading) {
        QProgressBar *progress = new QProgressBar;
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(4);
        progress->setAccessibleName(text(QStringLiteral("loading")));
        children.append(progress);
    } else if (_more) {
        auto *more = new KitButton(text(QStringLiteral("load_more")), KitButton::Style::outlined);
        more->setObjectName(QStringLiteral("files-more"));
        connect(more, &QAbstractButton::clicked, this,
                [this] { runDetached(_load(false), lcSettingsPages(), "stored files: "); });
        children.append(new SettingsButton(more));
    }
    return children;
}

// The tile captures copies of the lists and of the current value, as they are used when it is
// tapped, long after this call has returned. If current is not among the values, indexOf() gives
// -1 and value() falls back to an empty label.
QWidget *MyFilesPage::selector(const QString &name, const QString &icon, const QString &titleKey,
                               const QStringList &values, const QStringList &labelKeys, const QString &current) {
    const QString title = text(titleKey);
    QStringList labels;
    for (const QString &key : labelKeys)
        labels.append(text(key));
    auto *tile = new ChoiceTile({.icon = icon,
                                 .title = title,
                                 .value = labels.value(values.indexOf(current)),
                                 .onTap = [this, name, title, values, labels, current] {
                                     runDetached(_pick(name, title, values, labels, current), lcSettingsPages(),
                                                 "stored files choice: ");
                                 }});
    tile->setObjectName(QStringLiteral("files-") + name);
    return tile;
}

QWidget *MyFilesPage::fileRow(const StoredFile &file) {
    const QLocale locale(_state.locale());
    QStringList parts;
    // The conversation's title is left out when the conversation is not loaded, when it is locked,
    // or when the account is not known yet, since displayTitle() needs the account's id. The date
    // and size are shown in each of these cases.
    if (const auto found = _state.conversations().find(file.conversationId);
        found != _state.conversations().end() && !_state.isLocked(file.conversationId) && _state.me())
        parts.append(found->second.displayTitle(_state.me()->id));
    parts.append(numericDate(file.createdAt));
    parts.append(formatSpace(locale, file.size));
    const QString name = title(_state, file);

    auto *trailing = new QWidget;
    auto *line = new QHBoxLayout(trailing);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(downloadButton(file));
    auto *check = new QCheckBox;
    check->setObjectName(QStringLiteral("file-check-") + QString::number(file.id));
    check->setChecked(_selection.contains(file.id));
    check->setAccessibleName(name);
    // The handlers keep the id and not the reference to the file, because _rows can be cleared or
    // grow before the click comes.
    const qint64 id = file.id;
    // clicked, unlike toggled, is not emitted by setChecked(), so restoring the check mark during
    // a rebuild cannot flip the selection.
    connect(check, &QCheckBox::clicked, this, [this, id] { toggle(id); });
    line->addWidget(check);

    auto *row = new SettingsRow({.icon = kindIcon(file.category),
                                 .iconColor = toolkit::Theme::current().color(ColorRole::primary),
                                 .title = name,
                                 .subtitle = parts.join(QStringLiteral(" · ")),
                                 .trailing = trailing,
                                 .selected = _selection.contains(file.id),
                                 .onTap = [this, id] { toggle(id); }});
    row->setObjectName(QStringLiteral("file-") + QString::number(file.id));
    return row;
}

QWidget *MyFilesPage::downloadButton(const StoredFile &file) {
    const QString key = QStringLiteral("download-") + QString::number(file.id);
    const toolkit::Theme &theme = toolkit::Theme::current();
    // A running download swaps the button for a busy bar in a box of the same 48 by 48 size, so
    // the row keeps its layout and a second download of the file cannot be started from it.
    if (_downloading.contains(file.id)) {
        auto *box = new QWidget;
        box->setObjectName(key);
        box->setFixedSize(48, 48);
        auto *layout = new QHBoxLayout(box);
        QProgressBar *progress = new QProgressBar;
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(24, 4);
        progress->setAccessibleName(text(QStringLiteral("loading")));
        layout->addWidget(progress, 0, Qt::AlignCenter);
        return box;
    }
    QToolButton *button = barButton(key);
    button->setFixedSize(48, 48);
    const StoredFile copy = file;
    connect(button, &QToolButton::clicked, this,
            [this, copy] { runDetached(_download(copy), lcSettingsPages(), "saving a stored file: "); });
    // The order matters: a file without a message, or one whose attachment was not found, is
    // disabled before the saved mark is looked at. A saved file keeps an enabled button and can be
    // saved again.
    if (!file.messageId || _unreachable.contains(file.id)) {
        setLook(button, QStringLiteral("file_download_off"), text(QStringLiteral("file_unreachable")),
                theme.color(ColorRole::outline));
        button->setEnabled(false);
    } else if (_saved.contains(file.id)) {
        setLook(button, QStringLiteral("download_done"), text(QStringLiteral("saved")), theme.color(ColorRole::primary));
    } else {
        setLook(button, QStringLiteral("download"), text(QStringLiteral("download")), theme.color(ColorRole::onSurfaceVariant));
    }
    return button;
}

// removeOne() returns false when the id was not selected, which is the case where it has to be
// added. The selection therefore stays free of duplicates, in the order of the clicks.
void MyFilesPage::toggle(qint64 id) {
    if (!_selection.removeOne(id))
        _selection.append(id);
    rebuild();
}

// Comparing sizes is enough because the selected ids come from the rows and both lists are cleared
// together. With 100 rows all selected and another 100 then loaded, the sizes differ (100 and
// 200), so the next click adds the new ones; the click after that clears the selection.
void MyFilesPage::selectAll() {
    if (_selection.size() == _rows.size()) {
        _selection.clear();
    } else {
        for (const StoredFile &file : _rows)
            if (!_selection.contains(file.id))
                _selection.append(file.id);
    }
    rebuild();
}

qint64 MyFilesPage::pickedBytes() const {
    qint64 bytes = 0;
    for (const StoredFile &file : _rows)
        if (_selection.contains(file.id))
            bytes += file.size;
    return bytes;
}

// With reset the list starts again from the first page; without it the next page is appended and
// the selection kept. The number of rows already held is the position passed to myFiles(), so
// after one full page the next request starts at 100.
QCoro::Task<> MyFilesPage::_load(bool reset) {
    QPointer<MyFilesPage> self(this);
    _loading = true;
    _error.reset();
    if (reset) {
        _rows.clear();
        _selection.clear();
    }
    rebuild();
    // The choice is copied before the wait so that an answer for an older kind or sort can be
    // recognised and dropped. Such a call leaves _loading alone, because the load started by the
    // newer choice is still using it.
    const QString sort = _sort;
    const QString kind = _kind;
    // The state can go first when the program ends while a load runs.
    const QPointer<AppState> alive(&_state);
    AppState &app = _state;
    try {
        const QList<StoredFile> page = co_await app.myFiles(kind, _rows.size(), sort);
        if (!self || !alive || sort != _sort || kind != _kind)
            co_return;
        _rows.append(page);
        // A full page is taken to mean that more may follow. With exactly 200 files the second
        // page is full too, so the button stays until a third load brings no rows and clears
        // _more.
        _more = page.size() == kPageSize;
        _loading = false;
    } catch (const std::exception &error) {
        if (!self || !alive)
            co_return;
        _error = l10n::trError(QLocale(app.locale()), error);
        _loading = false;
    }
    rebuild();
}

// The parameters are passed by value because the coroutine reads them after the dialog closes,
// when references to the caller's objects could be dangling. Dismissing the dialog or picking the
// current value again causes no reload.
QCoro::Task<> MyFilesPage::_pick(QString name, QString title, QStringList values, QStringList labels, QString current) {
    QPointer<MyFilesPage> self(this);
    const std::function<QString(const QString &)> keyOf = [name](const QString &value) {
        return QStringLiteral("files-") + name + QLatin1Char('-') + value;
    };
    const std::function<QString(const QString &)> labelOf = [values, labels](const QString &value) {
        return labels.value(values.indexOf(value));
    };
    const std::optional<QString> picked = co_await pickChoice<QString>(this, values, current, keyOf, labelOf, title);
    if (!picked || !self || *picked == current)
        co_return;
    (name == QLatin1String("kind") ? _kind : _sort) = *picked;
    co_await _load(true);
}

QCoro::Task<> MyFilesPage::_delete() {
    if (_selection.isEmpty())
        co_return;
    QPointer<MyFilesPage> self(this);
    const QLocale locale(_state.locale());
    const QString question = text(QStringLiteral("delete_files_confirm"),
                                  {{QStringLiteral("count"), QString::number(_selection.size())},
                                   {QStringLiteral("size"), formatSpace(locale, pickedBytes())}});
    const bool confirmed = co_await confirmDialog(this, question, text(QStringLiteral("delete")), true);
    if (!confirmed || !self)
        co_return;
    // The ids and the closing message are fixed before the deletion starts: pickedBytes() works
    // from the rows and the selection, which may change while the requests run.
    const QList<qint64> ids = _selection;
    const QString done = text(QStringLiteral("delete_files_done"), {{QStringLiteral("size"), formatSpace(locale, pickedBytes())}});
    AppState *app = &_state;
    // One slice after the other.
    const std::function<QCoro::Task<>()> remove = [app, slices = deletionSlices(ids)]() -> QCoro::Task<> {
        for (const QList<qint64> &slice : slices)
            co_await app->deleteMyFiles(slice);
    };
    co_await runAction(this, remove, done);
    // The list is read again from the start, since removing files shifts the positions on which
    // paging relies.
    if (self)
        co_await _load(true);
}

QCoro::Task<> MyFilesPage::_download(StoredFile file) {
    QPointer<MyFilesPage> self(this);
    AppState *app = &_state;
    // A sealed conversation asks for the user's identity first. The busy mark is set after that
    // step, so a refused check leaves the row as it was.
    if (app->isSealed(file.conversationId)) {
        AppLockAccess access(*app);
        const bool verified = co_await verifyIdentity(this, access, app->clock(), app->locale());
        if (!verified || !self)
            co_return;
    }
    _downloading.insert(file.id);
    rebuild();
    // Finds the attachment behind the stored file, then saves it. A missing attachment marks the
    // file unreachable, which disables its button; a save that returns false sets no mark and
    // shows no message here. The marks are kept by id and outlive a reload, so they still hold
    // after a change of filter or sort.
    const std::function<QCoro::Task<>()> save = [self, app, file]() -> QCoro::Task<> {
        const std::optional<AttachmentRef> attachment = co_await app->attachmentOf(file);
        if (!self)
            co_return;
        if (!attachment) {
            self->_unreachable.insert(file.id);
            showMessage(self, self->text(QStringLiteral("file_unreachable")));
            co_return;
        }
        const bool saved = co_await app->saveAttachment(*attachment);
        if (saved && self) {
            self->_saved.insert(file.id);
            showMessage(self, self->text(QStringLiteral("saved")));
        }
    };
    co_await runAction(this, save);
    if (!self)
        co_return;
    // Comes after the action whatever its outcome, so that a file which could not be saved gets
    // its button back.
    _downloading.remove(file.id);
    rebuild();
}
