#include "emoji_catalog.h"

#include <QFile>
#include <QHash>

#include <optional>

namespace {

constexpr char32_t variationSelector = 0xFE0F;

bool isSkinTone(char32_t point) { return point >= 0x1F3FB && point <= 0x1F3FF; }

// The tab of a group of the test data; none for the components.
std::optional<EmojiCategory> categoryOfGroup(QStringView group) {
    static const QHash<QString, EmojiCategory> groups{
        {QStringLiteral("Smileys & Emotion"), EmojiCategory::smileys},
        {QStringLiteral("People & Body"), EmojiCategory::smileys},
        {QStringLiteral("Animals & Nature"), EmojiCategory::animals},
        {QStringLiteral("Food & Drink"), EmojiCategory::food},
        {QStringLiteral("Activities"), EmojiCategory::activities},
        {QStringLiteral("Travel & Places"), EmojiCategory::travel},
        {QStringLiteral("Objects"), EmojiCategory::objects},
        {QStringLiteral("Symbols"), EmojiCategory::symbols},
        {QStringLiteral("Flags"), EmojiCategory::flags},
    };
    const auto found = groups.constFind(group.toString());
    if (found == groups.constEnd())
        return std::nullopt;
    return *found;
}

// One line of the data: "1F44B 1F3FB ; fully-qualified # 👋🏻 E1.0 waving hand: light skin tone".
struct Line {
    QList<char32_t> points;
    QString name;
};

std::optional<Line> fullyQualified(QStringView line) {
    const qsizetype semicolon = line.indexOf(u';');
    const qsizetype hash = line.indexOf(u'#');
    if (semicolon < 0 || hash < semicolon || line.mid(semicolon + 1, hash - semicolon - 1).trimmed() != u"fully-qualified")
        return std::nullopt;
    Line parsed;
    for (const QStringView code : line.left(semicolon).split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint point = code.toUInt(&ok, 16);
        if (!ok || point > 0x10FFFF)
            return std::nullopt;
        parsed.points.append(point);
    }
    if (parsed.points.isEmpty())
        return std::nullopt;
    // The comment: the emoji, its version ("E1.0"), then its name.
    const QList<QStringView> comment = line.mid(hash + 1).trimmed().split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < comment.size(); ++i)
        parsed.name += (i > 2 ? QStringLiteral(" ") : QString()) + comment[i].toString();
    return parsed;
}

QString textOf(const QList<char32_t> &points) {
    return QString::fromUcs4(points.constData(), points.size());
}

// What a toned form and its plain form share: the code points without skin tones and variation selectors.
QString plainKey(const QList<char32_t> &points) {
    QList<char32_t> kept;
    for (const char32_t point : points)
        if (!isSkinTone(point) && point != variationSelector)
            kept.append(point);
    return textOf(kept);
}

bool hasSkinTone(const QList<char32_t> &points) { return std::any_of(points.begin(), points.end(), isSkinTone); }

}  // namespace

EmojiCatalog EmojiCatalog::fromText(QStringView text) {
    EmojiCatalog catalog;
    // Plain forms by their key and by their name, for the toned forms that follow them.
    QHash<QString, qsizetype> byKey;
    QHash<QString, qsizetype> byName;
    std::optional<EmojiCategory> category;
    for (const QStringView line : text.split(u'\n')) {
        if (line.startsWith(u"# group:")) {
            category = categoryOfGroup(line.mid(8).trimmed());
            continue;
        }
        if (!category || line.startsWith(u'#'))
            continue;
        const std::optional<Line> parsed = fullyQualified(line);
        if (!parsed)
            continue;
        if (hasSkinTone(parsed->points)) {
            // A toned form belongs to the plain form with the same code points; one whose plain form is
            // spelled otherwise (two hands that meet as one handshake) to the plain form of its name.
            const qsizetype base = byKey.value(plainKey(parsed->points),
                                               byName.value(parsed->name.section(QStringLiteral(": "), 0, 0), -1));
            if (base >= 0) {
                catalog._emoji[base].variants.append(textOf(parsed->points));
                continue;
            }
        }
        const qsizetype index = catalog._emoji.size();
        byKey.insert(plainKey(parsed->points), index);
        byName.insert(parsed->name, index);
        catalog._emoji.append({textOf(parsed->points), parsed->name, *category, {}});
    }
    return catalog;
}

EmojiCatalog EmojiCatalog::fromFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromText(QString::fromUtf8(file.readAll()));
}

const EmojiCatalog &EmojiCatalog::installed() {
    static const EmojiCatalog catalog = fromFile(installedEmojiTestPath());
    return catalog;
}

QList<const CatalogEmoji *> EmojiCatalog::inCategory(EmojiCategory category) const {
    QList<const CatalogEmoji *> found;
    for (const CatalogEmoji &one : _emoji)
        if (one.category == category)
            found.append(&one);
    return found;
}

QString installedEmojiTestPath() { return QStringLiteral("/usr/share/unicode/emoji/emoji-test.txt"); }
