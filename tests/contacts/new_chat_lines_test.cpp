/*
 * Checks the pure functions that turn contacts, frequent contacts, a search and a text scale into
 * the flat list of lines for a new chat. No window or service is needed: small helpers build the
 * input, and the tests read back keys, extents and card edges. The same lines then feed the
 * grouping test and the jump offset, so their order and heights must agree with both. The letter
 * index is checked apart, from a pointer position and a bar height alone.
 */
#include "screens/new_chat/new_chat_lines.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Without a username the person gets "user" and the id, such as "user7". Searches look at
// usernames too, so a search text that occurs in "user" would match all of these people.
UserInfo person(qint64 id, const QString &name, const QString &username = {}) {
    UserInfo user;
    user.id = id;
    user.displayName = name;
    user.username = username.isEmpty() ? QStringLiteral("user%1").arg(id) : username;
    return user;
}

// `count` contacts named by the letters in turn ("Anna 0", "Bruno 1", ...).
QList<UserInfo> contacts(int count, const QStringList &names) {
    // Ids start at 1 and follow the position, and the number in the name starts at 0. The names
    // list must not be empty, as its size is the divisor that picks the name.
    QList<UserInfo> list;
    for (int at = 0; at < count; ++at)
        list.append(person(at + 1, QStringLiteral("%1 %2").arg(names[at % names.size()]).arg(at)));
    return list;
}

// English is fixed here so that texts such as "No contacts" can be compared whatever the machine's
// locale.
QList<NewChatLine> linesOf(const NewChatInput &input) { return newChatLines(input, QLocale(QStringLiteral("en"))); }

QStringList keys(const QList<NewChatLine> &lines) {
    QStringList found;
    for (const NewChatLine &line : lines)
        found.append(line.key);
    return found;
}

} // namespace

TEST(NewChatLines, LetterOfANameFoldsAccentsAndPutsTheRestUnderHash) {
    // Ø and Æ have no Unicode decomposition into a base letter, so dropping combining marks alone
    // would not give O and A. Ł has none either and is expected under "#", together with digits,
    // emoji, Greek letters and blank names. Blanks before the name are passed over.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Élodie"), QStringLiteral("E")}, {QStringLiteral("éric"), QStringLiteral("E")},
        {QStringLiteral("Ærøskøbing"), QStringLiteral("A")}, {QStringLiteral("Øystein"), QStringLiteral("O")},
        {QStringLiteral("  zoé "), QStringLiteral("Z")}, {QStringLiteral("4 saisons"), QStringLiteral("#")},
        {QStringLiteral("   "), QStringLiteral("#")}, {QString(), QStringLiteral("#")},
        {QStringLiteral("Łukasz"), QStringLiteral("#")}, {QStringLiteral("😀 Sun"), QStringLiteral("#")},
        {QStringLiteral("Ωmega"), QStringLiteral("#")},
    };
    for (const auto &[name, letter] : cases)
        EXPECT_EQ(newChatLetterOf(name), letter) << name.toStdString();
}

TEST(NewChatLines, WithoutContactsTheActionsThenNoContacts) {
    const QList<NewChatLine> lines = linesOf({});
    EXPECT_EQ(keys(lines), (QStringList{"new-chat-group", "new-chat-contact", "new-chat-empty"}));
    EXPECT_EQ(lines.last().text, QStringLiteral("No contacts"));
    EXPECT_EQ(lines.last().extent, 140);
    EXPECT_EQ(lines[0].target, QStringLiteral("/new-group"));
    EXPECT_EQ(lines[1].target, QStringLiteral("/contacts/add"));
    // One card of two rows.
    EXPECT_TRUE(lines[0].first && !lines[0].last && !lines[1].first && lines[1].last);
    EXPECT_FALSE(newChatGrouped(lines));
}

TEST(NewChatLines, TwelveContactsMakeLetterGroupsElevenOneCard) {
    const QStringList names{"Anna", "Bruno", "Chloé", "Élodie"};
    const QList<NewChatLine> eleven = linesOf({.contacts = contacts(11, names)});
    EXPECT_FALSE(newChatGrouped(eleven));
    EXPECT_EQ(eleven[2].key, QStringLiteral("title-contacts"));
    // Two action rows, the contacts title and eleven people make 14 lines. The people begin at
    // index 3, where the card opens, and the last line closes it.
    EXPECT_EQ(eleven.size(), 2 + 1 + 11);
    EXPECT_TRUE(eleven[3].first);
    EXPECT_TRUE(eleven.last().last);

    const QList<NewChatLine> twelve = linesOf({.contacts = contacts(12, names)});
    ASSERT_TRUE(newChatGrouped(twelve));
    // Exactly four letters are expected from all the lines, so only the group titles may carry
    // one. A contact line with its letter set would repeat it here.
    QStringList letters;
    for (const NewChatLine &line : twelve)
        if (!line.letter.isEmpty())
            letters.append(line.letter);
    EXPECT_EQ(letters, (QStringList{"A", "B", "C", "E"}));
    // Each group is one card: "E" holds Élodie's three.
    const qsizetype e = keys(twelve).indexOf(QStringLiteral("letter-E"));
    EXPECT_TRUE(twelve[e + 1].first);
    EXPECT_TRUE(twelve[e + 3].last);
    EXPECT_EQ(e + 4, twelve.size());
}

TEST(NewChatLines, ContactsSortByFoldedNameAndSearchByNameOrUsername) {
    NewChatInput input;
    input.contacts = {person(1, QStringLiteral("zoé"), QStringLiteral("zl")), person(2, QStringLiteral("Émile"), QStringLiteral("emile")),
                      person(3, QStringLiteral("Bob"), QStringLiteral("rob.b")), person(4, QStringLiteral("ada"), QStringLiteral("ada"))};
    // Skips the two actions and the title. Plain code point order would put "Bob" before "ada" and
    // "Émile" after "zoé"; folding gives ada, Bob, Émile, zoé.
    EXPECT_EQ(keys(linesOf(input)).mid(3), (QStringList{"contact-4", "contact-3", "contact-2", "contact-1"}));

    const std::pair<QString, QStringList> searches[] = {
        {QStringLiteral("EMI"), {"contact-2"}},        // accents and case aside
        {QStringLiteral(" rob "), {"contact-3"}},      // the username, trimmed
        {QStringLiteral("o"), {"contact-3", "contact-1"}},
        {QStringLiteral("xyz"), {"new-chat-empty"}},  // nothing else: no actions, no titles
    };
    // The whole key list is compared, so a stray action row or title fails too. Matches keep the
    // sorted order: "o" finds Bob before zoé.
    for (const auto &[search, expected] : searches) {
        input.search = search;
        EXPECT_EQ(keys(linesOf(input)), expected) << search.toStdString();
    }
    input.search = QStringLiteral("xyz");
    EXPECT_EQ(linesOf(input).last().text, QStringLiteral("No results"));
    // Blanks only do not search.
    input.search = QStringLiteral("   ");
    EXPECT_EQ(keys(linesOf(input)).first(), QStringLiteral("new-chat-group"));
}

TEST(NewChatLines, FrequentContactsShowAgainInTheFullListButNotWhileSearching) {
    NewChatInput input;
    input.contacts = {person(1, QStringLiteral("Ann")), person(2, QStringLiteral("Ben"))};
    input.frequent = {person(2, QStringLiteral("Ben"))};
    // Ben has two lines with different keys, "frequent-2" and "contact-2", so a key still names
    // one line.
    EXPECT_EQ(keys(linesOf(input)), (QStringList{"new-chat-group", "new-chat-contact", "title-frequent", "frequent-2",
                                                 "title-contacts", "contact-1", "contact-2"}));
    input.search = QStringLiteral("be");
    EXPECT_EQ(keys(linesOf(input)), QStringList{"contact-2"});
}

TEST(NewChatLines, ExtentsFollowTheTextScale) {
    NewChatInput input;
    input.contacts = contacts(12, {"Anna"});
    // Titles grow from 1.4 * 15 + 30 = 51 to 72. Rows go from 62 to 41.6 + 36.4 + 18 = 96; the
    // same sum with the sizes halved is only 57, so a row does not simply follow the text.
    for (const auto &[scale, title, row] : {std::tuple(1.0, 1.4 * 15 + 30, 62.0), std::tuple(2.0, 1.4 * 30 + 30, 1.3 * 32 + 1.3 * 28 + 18)}) {
        input.textScale = scale;
        const QList<NewChatLine> lines = linesOf(input);
        EXPECT_DOUBLE_EQ(lines[2].extent, title) << scale;
        EXPECT_DOUBLE_EQ(lines[0].extent, row) << scale;
    }
}

TEST(NewChatLines, JumpGoesToTheGroupTheNextOneOrTheLast) {
    // Groups B, D, R; no "#".
    NewChatInput input;
    // Four copies of three names reach the twelve contacts that grouping needs. Ids run 10 to 13,
    // 20 to 23 and 30 to 33, so no two contacts share a key.
    for (const auto &[id, name] : {std::pair(1, "Bea"), std::pair(2, "Dan"), std::pair(3, "Rita")})
        for (int copy = 0; copy < 4; ++copy)
            input.contacts.append(person(id * 10 + copy, QString::fromLatin1(name)));
    const QList<NewChatLine> lines = linesOf(input);
    ASSERT_TRUE(newChatGrouped(lines));
    const auto above = [&lines](const QString &key) {
        // Adds up the extents before the line with this key, which is where its top lies in the
        // list. A missing key gives -1, so it cannot pass for the offset 0 of the first line.
        qreal sum = 0;
        for (const NewChatLine &line : lines) {
            if (line.key == key)
                return sum;
            sum += line.extent;
        }
        return -1.0;
    };
    const std::pair<QString, QString> jumps[] = {
        {"A", "letter-B"}, {"B", "letter-B"}, {"C", "letter-D"}, {"Q", "letter-R"}, {"R", "letter-R"},
        {"S", "letter-R"}, {"#", "letter-R"},
    };
    for (const auto &[symbol, group] : jumps)
        EXPECT_DOUBLE_EQ(newChatJumpOffset(lines, symbol), above(group)) << symbol.toStdString();
    // With no letter groups there is nowhere to jump, and the offset is the top of the list.
    EXPECT_EQ(newChatJumpOffset(linesOf({}), QStringLiteral("M")), 0);
}

TEST(NewChatLines, LetterIndexUnderThePointerIsClamped) {
    // A height of 405 over 27 symbols gives 15 per symbol: 14.9 is still index 0, 15 is index 1,
    // and 200 / 15 = 13.3 gives 13. At 405 the division yields 27, one past the end, so 26 is
    // expected.
    const std::pair<qreal, int> cases[] = {{-5, 0}, {0, 0}, {14.9, 0}, {15, 1}, {200, 13}, {404.9, 26}, {405, 26}, {900, 26}};
    for (const auto &[y, index] : cases)
        EXPECT_EQ(newChatLetterIndex(y, 405), index) << y;
}
