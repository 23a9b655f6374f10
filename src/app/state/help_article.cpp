/*
 * Loads the built-in help from a JSON resource and ranks its articles against a search query.
 * all() reads the resource through parse(), which builds each article with articleOf() and stops
 * at the first bad value. searchHelp() folds the query, splits it into terms, scores each article
 * and sorts the matches. Titles and bodies pass through named() before they are shown or searched,
 * so a search sees the same text as the reader; the search words skip that step.
 */
#include "state/help_article.h"

#include "api/json.h"
#include "api/json_read.h"
#include "l10n/l10n.h"
#include "state/text_fold.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <optional>

namespace {

const QString assetPath = QStringLiteral(":/assets/help/help.json");
// Every article must have all of these languages. HelpArticle::text() relies on it: it uses the
// entry it looks up without checking that there is one.
const std::array<const char *, 4> languages{"fr", "en", "de", "it"};

QString requiredText(const Json &object, const char *key, const QString &record) {
    const auto found = object.find(key);
    if (found == object.end())
        throw FormatException(record, QString::fromLatin1(key), QStringLiteral("is missing"));
    if (!found->is_string())
        throw FormatException(record, QString::fromLatin1(key), QStringLiteral("must be a text"));
    return toQString(found->get<std::string>());
}

// The result points into the given object and is valid only as long as that JSON value lives.
const Json &requiredObject(const Json &object, const char *key, const QString &record) {
    const auto found = object.find(key);
    if (found == object.end())
        throw FormatException(record, QString::fromLatin1(key), QStringLiteral("is missing"));
    if (!found->is_object())
        throw FormatException(record, QString::fromLatin1(key), QStringLiteral("must be an object"));
    return *found;
}

// An empty list is accepted; a single item that is not a text fails the whole list.
QStringList requiredTexts(const Json &object, const char *key, const QString &record) {
    const auto found = object.find(key);
    if (found == object.end())
        throw FormatException(record, QString::fromLatin1(key), QStringLiteral("is missing"));
    if (!found->is_array())
        throw FormatException(record, QString::fromLatin1(key), QStringLiteral("must be a list"));
    QStringList texts;
    for (const Json &item : *found) {
        if (!item.is_string())
            throw FormatException(record, QString::fromLatin1(key), QStringLiteral("must hold texts"));
        texts << toQString(item.get<std::string>());
    }
    return texts;
}

HelpArticle articleOf(const Json &object, qsizetype index) {
    // The position, counted from 0, names the article in errors, because its id may be the very
    // value that is missing.
    const QString record = QStringLiteral("HelpArticle %1").arg(index);
    if (!object.is_object())
        throw FormatException(record, QString(), QStringLiteral("must be an object"));
    HelpArticle article;
    article.id = requiredText(object, "id", record);
    article.group = requiredText(object, "group", record);
    article.icon = requiredText(object, "icon", record);
    article.links = requiredTexts(object, "links", record);
    for (const char *lang : languages) {
        const Json &text = requiredObject(object, lang, record);
        const QString where = record + u' ' + QString::fromLatin1(lang);
        // The order must follow the members of Text: title, search words, body.
        article.texts.insert(QString::fromLatin1(lang), {requiredText(text, "t", where), requiredText(text, "w", where),
                                                          requiredText(text, "b", where)});
    }
    return article;
}

// The query's search terms: its words of three characters or more that are
// not stop words, or else the folded query itself.
QStringList termsOf(const QString &folded) {
    // One list serves all four languages, so a query may be in another language than the one
    // searched. It is compared with folded words, so an entry must be written in folded form to
    // match.
    static const QStringList stopWords =
        QStringLiteral("comment puis mon mes les des une est que qui dans pour avec sur the how can and what where "
                       "wie kann ich mein meine der die das wo ist come posso mia mio dove sono della nel quorel")
            .split(u' ');
    // Splits at everything but letters and digits of any script, so an apostrophe parts words too:
    // "l'appli" gives "l", which is too short to count, and "appli".
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{Nd}]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QStringList terms;
    for (const QString &word : folded.split(separators, Qt::SkipEmptyParts))
        if (word.size() >= 3 && !stopWords.contains(word))
            terms << word;
    // A query such as "how can i" loses every word, and is then searched as one phrase.
    if (terms.isEmpty())
        terms << folded;
    return terms;
}

// The whole query in the title gives 20 points, and each term adds points for the best place it is
// found in. For the folded title "block a contact", the query "block" scores 20 + 5 = 25, and
// "block contact" scores 5 + 5 = 10, as the title does not hold that exact phrase.
int scoreOf(const HelpArticle &article, const QString &query, const QStringList &terms, const QString &lang) {
    const QString title = foldForSearch(article.title(lang));
    const QString words = foldForSearch(article.words(lang));
    const QString body = foldForSearch(article.body(lang));
    int score = title.contains(query) ? 20 : 0;
    for (QString term : terms) {
        // Long terms lose their last two letters so that other endings match as well: "messages"
        // becomes "messag", which is also found in "message".
        if (term.size() > 6)
            term.truncate(term.size() - 2);
        if (title.contains(term))
            score += 5;
        else if (words.contains(term))
            score += 4;
        else if (body.contains(term))
            score += 1;
    }
    return score;
}

}  // namespace

QList<HelpArticle> HelpArticle::all() {
    static std::optional<QList<HelpArticle>> kept;
    if (kept)
        return *kept;
    QFile file(assetPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the help articles cannot be read: " + file.errorString().toStdString());
    // Assigned only once parse() has returned, so an exception leaves nothing kept.
    kept = parse(file.readAll());
    return *kept;
}

QList<HelpArticle> HelpArticle::parse(const QByteArray &text) {
    const Json root = parseJson(text);
    if (!root.is_array())
        throw FormatException(QStringLiteral("HelpArticles"), QString(), QStringLiteral("must be a list"));
    QList<HelpArticle> articles;
    for (const Json &element : root)
        articles.append(articleOf(element, articles.size()));
    return articles;
}

const HelpArticle::Text &HelpArticle::text(const QString &lang) const {
    return texts.find(l10n::supportedLang(lang)).value();
}

QString HelpArticle::title(const QString &lang) const { return named(lang, text(lang).title); }

QString HelpArticle::body(const QString &lang) const { return named(lang, text(lang).body); }

QString HelpArticle::words(const QString &lang) const { return text(lang).words; }

// Copies the text piece by piece in one pass. In "Open {app_lock} now" the match covers positions
// 5 to 15: "Open " is copied, the key's text follows, and copying goes on from 15. Inserted texts
// are not searched for keys again, and braces around anything but letters, digits and underscores
// stay as they are.
QString named(const QString &lang, const QString &text) {
    static const QRegularExpression key(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
    QString result;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator matches = key.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).mid(from, match.capturedStart() - from);
        result += l10n::trLang(lang, match.captured(1));
        from = match.capturedEnd();
    }
    // The rest after the last key, or the whole text when it holds none.
    result += QStringView(text).mid(from);
    return result;
}

QList<HelpArticle> searchHelp(const QList<HelpArticle> &articles, const QString &query, const QString &lang) {
    const QString folded = foldForSearch(query.trimmed());
    if (folded.isEmpty())
        return articles;
    const QStringList terms = termsOf(folded);
    // Holds pointers into the caller's list, so that sorting moves no articles; they are copied
    // only for the result.
    QList<std::pair<int, const HelpArticle *>> scored;
    for (const HelpArticle &article : articles)
        if (const int score = scoreOf(article, folded, terms, lang); score > 0)
            scored.append({score, &article});
    // The sort must be stable to keep articles with equal scores in list order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<HelpArticle> found;
    for (const auto &[score, article] : scored)
        found.append(*article);
    return found;
}
