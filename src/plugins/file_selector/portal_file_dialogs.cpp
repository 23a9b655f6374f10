/*
 * Turns a file question into a FileChooser call and the answer's URIs into local paths.
 * DesktopFileDialogs picks a backend per call; the portal one packs its options, awaits
 * PortalRequest::run and maps the results through localFiles. Cancelling gives an empty list or no
 * name, while a portal failure reaches the caller as an exception. The filter texts come from
 * QtFileDialogs, so both backends offer the same patterns.
 */
#include "portal_file_dialogs.h"

#include "desktop_portal.h"
#include "portal_request.h"
#include "qt_file_dialogs.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QUrl>

namespace {

const auto chooser = QStringLiteral("org.freedesktop.portal.FileChooser");

// One filter of the chooser: its name and its glob patterns, a(sa(us)) on the bus.
struct ChooserFilter {
    QString name;
    QStringList globs;
};
using ChooserFilters = QList<ChooserFilter>;

QDBusArgument &operator<<(QDBusArgument &argument, const ChooserFilter &filter) {
    argument.beginStructure();
    argument << filter.name;
    // The element type is named up front, so the array has its signature even when there are no
    // globs.
    argument.beginArray(qMetaTypeId<QPair<uint, QString>>());
    for (const QString &glob : filter.globs) {
        argument.beginStructure();
        argument << uint(0) << glob;
        argument.endStructure();
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Registering the type with D-Bus needs both stream operators; filters are only sent, so this one
// reads nothing.
const QDBusArgument &operator>>(const QDBusArgument &argument, ChooserFilter &) { return argument; }

} // namespace

Q_DECLARE_METATYPE(ChooserFilter)

namespace {

// "Pictures (*.png *.jpg)" becomes the filter "Pictures" with its globs.
ChooserFilter filterOf(FileDialogs::Filter filter) {
    const QString text = QtFileDialogs::nameFilter(filter);
    const auto open = text.indexOf(QLatin1Char('('));
    // In "Pictures (*.png *.jpg)" the bracket is at 9: left(9) is trimmed to "Pictures", and
    // mid(10) loses its last character, the closing bracket, before the split. The text must
    // therefore end with that bracket.
    return {text.left(open).trimmed(), text.mid(open + 1).chopped(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)};
}

// A missing "uris" entry gives an empty list, and URIs that are not local files are left out, so
// the result can be shorter than the choice.
QStringList localFiles(const QVariantMap &results) {
    QStringList files;
    for (const QString &uri : results.value(QStringLiteral("uris")).toStringList())
        if (const QUrl url(uri); url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

} // namespace

QCoro::Task<QStringList> PortalFileDialogs::openFiles(Filter filter) {
    // The pair, the filter and the list must all be registered before the option is marshalled;
    // repeating this on later calls changes nothing.
    qDBusRegisterMetaType<QPair<uint, QString>>();
    qDBusRegisterMetaType<ChooserFilter>();
    qDBusRegisterMetaType<ChooserFilters>();
    QVariantMap options{{QStringLiteral("multiple"), true}, {QStringLiteral("modal"), true}};
    if (filter != Filter::allFiles)
        options.insert(QStringLiteral("filters"), QVariant::fromValue(ChooserFilters{filterOf(filter)}));
    const QVariantList arguments{QString(), QStringLiteral("Select File")};
    const auto results = co_await PortalRequest::run(chooser, QStringLiteral("OpenFile"), arguments, options);
    co_return results ? localFiles(*results) : QStringList();
}

QCoro::Task<std::optional<QString>> PortalFileDialogs::saveFile(QString suggestedName) {
    const QVariantMap options{{QStringLiteral("current_name"), suggestedName}, {QStringLiteral("modal"), true}};
    const QVariantList arguments{QString(), QStringLiteral("Save File")};
    const auto results = co_await PortalRequest::run(chooser, QStringLiteral("SaveFile"), arguments, options);
    // A cancelled dialog and an answer without local files both become an empty list, and so no
    // name.
    const QStringList files = results ? localFiles(*results) : QStringList();
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

// Both backends are function statics, shared by all instances, so the returned reference stays
// valid while a coroutine awaits a dialog.
FileDialogs &DesktopFileDialogs::_chosen() {
    static PortalFileDialogs portal;
    static QtFileDialogs own;
    if (desktop_portal::offered())
        return portal;
    return own;
}

QCoro::Task<QStringList> DesktopFileDialogs::openFiles(Filter filter) { co_return co_await _chosen().openFiles(filter); }

QCoro::Task<std::optional<QString>> DesktopFileDialogs::saveFile(QString suggestedName) {
    co_return co_await _chosen().saveFile(suggestedName);
}
