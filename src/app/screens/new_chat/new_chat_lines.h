#pragma once

#include "api/user_info.h"

#include <QList>
#include <QLocale>
#include <QString>

// The symbols of the letter groups and of the letter bar, in order: A to Z,
// then "#" for every other first letter.
inline constexpr int newChatLetterCount = 27;
QString newChatAlphabet();

// The letter group of a display name: the first user-perceived character of
// the folded, trimmed name in upper case when it is A to Z, else "#".
QString newChatLetterOf(const QString &displayName);

// One line of the new-chat list, with the height it takes.
struct NewChatLine {
    enum class Kind { action, title, contact, empty };
    Kind kind = Kind::title;
    QString key;     // unique in the list: the line's control key
    QString text;    // an action's label, a title's text, the empty note
    QString icon;    // an action's icon
    QString target;  // the path an action pushes
    QString letter;  // set on the title line of a letter group only
    UserInfo user;   // a contact line's contact
    bool first = false;  // the first row of its card
    bool last = false;   // the last row of its card
    qreal extent = 0;

    bool operator==(const NewChatLine &) const = default;
};

struct NewChatInput {
    QList<UserInfo> contacts;  // the state's sorted contacts
    QList<UserInfo> frequent;  // the most written-to contacts
    QString search;
    qreal textScale = 1.0;
};

// The lines of the list, from top to bottom: the action card while not
// searching, the frequent contacts, then every matching contact, in letter
// groups when there are at least 12 and no search, or the empty note.
QList<NewChatLine> newChatLines(const NewChatInput &input, const QLocale &locale);

// Whether the list is in letter groups (and the letter bar shown).
bool newChatGrouped(const QList<NewChatLine> &lines);

// The scroll offset of the letter group of `symbol`, from the lines' extents
// alone: the group itself, else the next one after it, else the last one; 0
// without groups.
qreal newChatJumpOffset(const QList<NewChatLine> &lines, const QString &symbol);

// The symbol index under a point `y` down a letter bar `height` high.
int newChatLetterIndex(qreal y, qreal height);
