/*
 * Builds the display texts for a list of signed-in devices from the raw values each one reported.
 * `deviceTitle` picks the most telling of name, model and platform, and `deviceDetail` calls it
 * again to leave out whatever the title already says. Both go through `modelName` and
 * `platformName`, which return unknown values unchanged, so a new model or platform still shows
 * something readable. The functions keep no state beyond constant tables and patterns built on
 * first use.
 */
#include "state/client_names.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

namespace {

// Built once, on the first call, and shared by reference afterwards. A model that is not listed
// here is shown by its raw identifier.
const QHash<QString, QString> &phoneModels() {
    static const QHash<QString, QString> models = {
        {QStringLiteral("iPhone11,2"), QStringLiteral("iPhone XS")},
        {QStringLiteral("iPhone11,4"), QStringLiteral("iPhone XS Max")},
        {QStringLiteral("iPhone11,6"), QStringLiteral("iPhone XS Max")},
        {QStringLiteral("iPhone11,8"), QStringLiteral("iPhone XR")},
        {QStringLiteral("iPhone12,1"), QStringLiteral("iPhone 11")},
        {QStringLiteral("iPhone12,3"), QStringLiteral("iPhone 11 Pro")},
        {QStringLiteral("iPhone12,5"), QStringLiteral("iPhone 11 Pro Max")},
        {QStringLiteral("iPhone12,8"), QStringLiteral("iPhone SE (2020)")},
        {QStringLiteral("iPhone13,1"), QStringLiteral("iPhone 12 mini")},
        {QStringLiteral("iPhone13,2"), QStringLiteral("iPhone 12")},
        {QStringLiteral("iPhone13,3"), QStringLiteral("iPhone 12 Pro")},
        {QStringLiteral("iPhone13,4"), QStringLiteral("iPhone 12 Pro Max")},
        {QStringLiteral("iPhone14,4"), QStringLiteral("iPhone 13 mini")},
        {QStringLiteral("iPhone14,5"), QStringLiteral("iPhone 13")},
        {QStringLiteral("iPhone14,2"), QStringLiteral("iPhone 13 Pro")},
        {QStringLiteral("iPhone14,3"), QStringLiteral("iPhone 13 Pro Max")},
        {QStringLiteral("iPhone14,6"), QStringLiteral("iPhone SE (2022)")},
        {QStringLiteral("iPhone14,7"), QStringLiteral("iPhone 14")},
        {QStringLiteral("iPhone14,8"), QStringLiteral("iPhone 14 Plus")},
        {QStringLiteral("iPhone15,2"), QStringLiteral("iPhone 14 Pro")},
        {QStringLiteral("iPhone15,3"), QStringLiteral("iPhone 14 Pro Max")},
        {QStringLiteral("iPhone15,4"), QStringLiteral("iPhone 15")},
        {QStringLiteral("iPhone15,5"), QStringLiteral("iPhone 15 Plus")},
        {QStringLiteral("iPhone16,1"), QStringLiteral("iPhone 15 Pro")},
        {QStringLiteral("iPhone16,2"), QStringLiteral("iPhone 15 Pro Max")},
        {QStringLiteral("iPhone17,3"), QStringLiteral("iPhone 16")},
        {QStringLiteral("iPhone17,4"), QStringLiteral("iPhone 16 Plus")},
        {QStringLiteral("iPhone17,1"), QStringLiteral("iPhone 16 Pro")},
        {QStringLiteral("iPhone17,2"), QStringLiteral("iPhone 16 Pro Max")},
        {QStringLiteral("iPhone17,5"), QStringLiteral("iPhone 16e")},
        {QStringLiteral("iPhone18,3"), QStringLiteral("iPhone 17")},
        {QStringLiteral("iPhone18,1"), QStringLiteral("iPhone 17 Pro")},
        {QStringLiteral("iPhone18,2"), QStringLiteral("iPhone 17 Pro Max")},
        {QStringLiteral("iPhone18,4"), QStringLiteral("iPhone Air")},
    };
    return models;
}

bool isPlatform(const QString &platform, const char *name) {
    return platform.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Whether the device name says nothing more than the platform.
bool isGeneric(const QString &name, const QString &platform) {
    // For platform "ios" the names "iOS" and " iPhone " both count as generic: the first equals
    // the platform text, the second its display name once trimmed and lowered.
    const QString lowered = name.trimmed().toLower();
    return lowered.isEmpty() || lowered == QLatin1String("navigateur web") || lowered == platform.toLower() ||
           lowered == platformName(platform).toLower();
}

}  // namespace

QString windowsName(const QString &versionText) {
    // Takes the text between the first pair of quotes that has at least one character inside.
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    static const QRegularExpression build(QStringLiteral("Build (\\d+)"));
    const auto product = quoted.match(versionText);
    QString name = product.hasMatch() ? product.captured(1) : QStringLiteral("Windows");
    // The build is looked up independently of the name, so a text with "Build 19045" but no quotes
    // gives "Windows (19045)".
    if (const auto number = build.match(versionText); number.hasMatch())
        name += QStringLiteral(" (%1)").arg(number.captured(1));
    return name;
}

QString clientVersionText(const QString &version, qint64 build) {
    if (version.isEmpty())
        return {};
    // A build of 0 or less means that none is known.
    return build <= 0 ? version : QStringLiteral("%1 (%2)").arg(version).arg(build);
}

QString platformName(const QString &platform) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("android"), QStringLiteral("Android")}, {QStringLiteral("ios"), QStringLiteral("iPhone")},
        {QStringLiteral("macos"), QStringLiteral("Mac")},       {QStringLiteral("windows"), QStringLiteral("Windows")},
        {QStringLiteral("linux"), QStringLiteral("Linux")},
    };
    // The lookup ignores case, but the fallback keeps the spelling as given: "IOS" becomes
    // "iPhone" and "FreeBSD" stays "FreeBSD".
    return names.value(platform.toLower(), platform);
}

QString modelName(const QString &model, const QString &platform) {
    // The model doubles as the default value, so an unlisted one passes through.
    const QString name = phoneModels().value(model, model);
    // The comma marks a raw identifier; a Mac model without one is shown as it stands. On other
    // platforms an unlisted identifier keeps its comma.
    if (isPlatform(platform, "macos") && name.contains(u','))
        return QStringLiteral("Mac");
    return name;
}

QString deviceTitle(const QString &fallback, const QString &name, const QString &model, const QString &platform) {
    const bool web = platform == QLatin1String("web");
    // A name of its own wins only for a browser or when no model is known. On "windows" the name
    // "Office" is the title if the model is empty, but gives way to a model "X1".
    if (!isGeneric(name, platform) && (web || model.isEmpty()))
        return name;
    if (!model.isEmpty())
        return modelName(model, platform);
    // Reached only with a generic name and no model, so the platform, or the caller's text for a
    // browser, is all that is left.
    return web ? fallback : platformName(platform);
}

QString deviceDetail(const QString &fallback, const QString &name, const QString &model, const QString &os,
                     const QString &platform) {
    // Must get the same arguments as the row's own title call, or the detail could repeat the
    // title.
    const QString title = deviceTitle(fallback, name, model, platform);
    const bool web = platform == QLatin1String("web");
    QStringList entries;
    // With a model present, the title differs from it only for a browser that has a name of its
    // own, so only such a row gains the model here.
    if (!model.isEmpty() && modelName(model, platform) != title)
        entries << modelName(model, platform);
    // The title reads just "Mac" for these, so the identifier is added to tell machines apart.
    // With no name, model "Mac14,2" and system "macOS 15", the title is "Mac" and the detail
    // "Mac14,2 · macOS 15".
    if (isPlatform(platform, "macos") && model.contains(u','))
        entries << model;
    // The platform stands in for a missing system. A browser gets the fallback text instead, and
    // only when it has no model either.
    if (!os.isEmpty())
        entries << os;
    else if (!web)
        entries << platformName(platform);
    else if (model.isEmpty())
        entries << fallback;

    QStringList detail;
    for (const QString &entry : std::as_const(entries)) {
        // Repeats are dropped here, whichever branch added them, and the order is kept. The result
        // may be empty: a "linux" device with no other values has the title "Linux", and its only
        // entry is the same word.
        if (!entry.isEmpty() && entry != title && !detail.contains(entry))
            detail << entry;
    }
    return detail.join(QStringLiteral(" · "));
}

// A key of the table in `platformName`, which shows it as "Linux".
QString localPlatform() { return QStringLiteral("linux"); }

QString localOsName() {
    const QString name = QSysInfo::prettyProductName().trimmed();
    // A product name of spaces alone counts as none, because it was trimmed first.
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}
