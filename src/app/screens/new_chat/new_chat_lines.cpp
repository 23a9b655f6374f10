/*
 * Turns contacts, a search text and a text scale into the flat list of lines that the new-chat
 * screen shows, and answers position questions about that list. Contacts are sorted and filtered
 * first; the number left then decides between letter groups and one plain card. Each line carries
 * its own height, so the jump to a letter can be computed by adding extents, without any widget.
 * The letter bar and the groups share one alphabet, and its order is what both the grouping and
 * the jump rely on.
 */
#include "screens/new_chat/new_chat_lines.h"

#include "l10n/l10n.h"
#include "state/text_fold.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

// Counted after filtering: 12 contacts are grouped, 11 are not.
constexpr int groupThreshold = 12;
constexpr qreal emptyExtent = 140;

// At scale 1 a title takes 21 + 30 = 51.
qreal titleExtent(qreal scale) { return 1.4 * 15 * scale + 30; }
// Two text lines plus padding, but at least 62: scale 1 gives 20.8 + 18.2 + 18 = 57 and is raised
// to 62, scale 2 gives 96.
qreal rowExtent(qreal scale) { return std::max<qreal>(62, 1.3 * 16 * scale + 1.3 * 14 * scale + 18); }

NewChatLine titleLine(QString key, QString text, qreal scale) {
    NewChatLine line;
    line.kind = NewChatLine::Kind::title;
    line.key = std::move(key);
    line.text = std::move(text);
    line.extent = titleExtent(scale);
    return line;
}

// Appends one card: its rows, the first and the last marked.
void appendCard(QList<NewChatLine> &lines, QList<NewChatLine> rows) {
    // first() and last() need at least one row. A single row gets both marks.
    if (rows.isEmpty())
        return;
    rows.first().first = true;
    rows.last().last = true;
    lines.append(rows);
}

// The prefix keeps keys unique when a contact is listed twice: contact 7 can be both "frequent-7"
// and "contact-7".
QList<NewChatLine> contactRows(const QList<UserInfo> &contacts, const QString &prefix, qreal scale) {
    QList<NewChatLine> rows;
    rows.reserve(contacts.size());
    for (const UserInfo &contact : contacts) {
        NewChatLine line;
        line.kind = NewChatLine::Kind::contact;
        line.key = prefix + QString::number(contact.id);
        line.user = contact;
        line.extent = rowExtent(scale);
        rows.append(std::move(line));
    }
    return rows;
}

} // namespace

// Must stay newChatLetterCount symbols long, as the letter bar indexes it up to that count.
QString newChatAlphabet() { return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ#"); }

QString newChatLetterOf(const QString &displayName) {
    const QString folded = foldForSearch(displayName.trimmed());
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, folded);
    const qsizetype end = graphemes.toNextBoundary();
    // A name that is blank after trimming has no next boundary.
    if (end <= 0)
        return QStringLiteral("#");
    const QString first = folded.left(end).toUpper();
    // The size test sends a character made of several code units, such as a letter with a
    // combining mark, to "#".
    if (first.size() == 1 && first[0] >= u'A' && first[0] <= u'Z')
        return first;
    return QStringLiteral("#");
}

QList<NewChatLine> newChatLines(const NewChatInput &input, const QLocale &locale) {
    const qreal scale = input.textScale;
    const auto tr = [&locale](const char *key) { return l10n::tr(locale, QString::fromLatin1(key)); };

    struct Sorted {
        QString folded;
        UserInfo user;
    };
    // Folds each name once, for both the sorting and the search below.
    QList<Sorted> sorted;
    sorted.reserve(input.contacts.size());
    for (const UserInfo &contact : input.contacts)
        sorted.append({foldForSearch(contact.displayName), contact});
    // Stable, so contacts whose folded names are equal keep their input order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Sorted &a, const Sorted &b) { return a.folded.compare(b.folded) < 0; });

    // A search of blanks only counts as no search.
    const QString query = foldForSearch(input.search.trimmed());
    const bool searching = !query.isEmpty();
    QList<UserInfo> contacts;
    for (const Sorted &entry : sorted)
        if (!searching || entry.folded.contains(query) || foldForSearch(entry.user.username).contains(query))
            contacts.append(entry.user);
    const bool grouped = !searching && contacts.size() >= groupThreshold;

    QList<NewChatLine> lines;
    if (!searching) {
        QList<NewChatLine> actions;
        for (const auto &[key, label, icon, target] :
             {std::tuple("new-chat-group", "new_group", "group_add", "/new-group"),
              std::tuple("new-chat-contact", "new_contact", "person_add", "/contacts/add")}) {
            NewChatLine line;
            line.kind = NewChatLine::Kind::action;
            line.key = QString::fromLatin1(key);
            line.text = tr(label);
            line.icon = QString::fromLatin1(icon);
            line.target = QString::fromLatin1(target);
            line.extent = rowExtent(scale);
            actions.append(std::move(line));
        }
        appendCard(lines, std::move(actions));
        if (!input.frequent.isEmpty()) {
            lines.append(titleLine(QStringLiteral("title-frequent"), tr("frequent_contacts"), scale));
            appendCard(lines, contactRows(input.frequent, QStringLiteral("frequent-"), scale));
        }
        if (!contacts.isEmpty())
            lines.append(titleLine(QStringLiteral("title-contacts"), tr("contacts_on_quorel"), scale));
    }
    if (grouped) {
        const QString alphabet = newChatAlphabet();
        QList<QList<UserInfo>> groups(alphabet.size());
        // The index is never -1, because newChatLetterOf returns only symbols of the alphabet.
        // Appending in sorted order keeps each group sorted.
        for (const UserInfo &contact : contacts)
            groups[alphabet.indexOf(newChatLetterOf(contact.displayName))].append(contact);
        for (qsizetype at = 0; at < alphabet.size(); ++at) {
            // A letter without contacts gets no header, so newChatJumpOffset has to look for a
            // neighbour.
            if (groups[at].isEmpty())
                continue;
            const QString symbol(alphabet[at]);
            NewChatLine header = titleLine(QStringLiteral("letter-") + symbol, symbol, scale);
            header.letter = symbol;
            lines.append(std::move(header));
            appendCard(lines, contactRows(groups[at], QStringLiteral("contact-"), scale));
        }
    } else {
        // With no contacts this adds nothing, and the empty note below takes the place of the
        // card.
        appendCard(lines, contactRows(contacts, QStringLiteral("contact-"), scale));
    }
    if (contacts.isEmpty()) {
        NewChatLine none;
        none.kind = NewChatLine::Kind::empty;
        none.key = QStringLiteral("new-chat-empty");
        none.text = tr(searching ? "no_results" : "no_contacts");
        none.extent = emptyExtent;
        lines.append(std::move(none));
    }
    return lines;
}

bool newChatGrouped(const QList<NewChatLine> &lines) {
    return std::any_of(lines.cbegin(), lines.cend(), [](const NewChatLine &line) { return !line.letter.isEmpty(); });
}

// Adds up extents until it meets a header at or after the symbol. At scale 1 without frequent
// contacts, with one contact under B and eleven under M, the actions (124) and the title (51) put
// B at 175 and M at 175 + 51 + 62 = 288. "A" then gives 175, "C" gives 288, and "Z" runs through
// to the last header, 288.
qreal newChatJumpOffset(const QList<NewChatLine> &lines, const QString &symbol) {
    const QString alphabet = newChatAlphabet();
    const qsizetype target = alphabet.indexOf(symbol);
    qreal above = 0;
    qreal lastHeader = 0;
    for (const NewChatLine &line : lines) {
        if (!line.letter.isEmpty()) {
            if (alphabet.indexOf(line.letter) >= target)
                return above;
            lastHeader = above;
        }
        above += line.extent;
    }
    return lastHeader;
}

int newChatLetterIndex(qreal y, qreal height) {
    // A bar without height would divide by zero.
    if (height <= 0)
        return 0;
    // At height 405, y = 100 gives 6.67 and so index 6, "G". The lower edge, y = 405, gives 27 and
    // is clamped to 26.
    return std::clamp(int(std::floor(y / height * newChatLetterCount)), 0, newChatLetterCount - 1);
}
