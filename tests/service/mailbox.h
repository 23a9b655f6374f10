#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

#include <optional>
#include <vector>

// The mails the service sends, delivered where a person can read them: each
// is kept for tests, and written as one line on the console and at the end of
// the mailbox file when those are set:
//   <ISO-8601 UTC time> to=<address> kind=<kind> code=<code> link=<url>
// (code and link only when the mail carries them).
class Mailbox {
public:
    struct Mail {
        QDateTime sentAt;
        QString to;
        // "signup-code", "signin-code", "password-reset", "invitation",
        // "email-change" or "key-reset-code".
        QString kind;
        QString code;
        QString link;

        QString line() const;
    };

    // Appends every later mail to the file (made private to this user when
    // new); false when it cannot be opened.
    bool appendTo(const QString &path);
    QString filePath() const { return _file.fileName(); }
    // Prints every later mail on standard output.
    void printOnConsole(bool print) { _console = print; }

    void send(Mail mail);
    const std::vector<Mail> &mails() const { return _mails; }
    // The newest mail to the address (case aside), or none.
    std::optional<Mail> lastTo(const QString &address) const;

private:
    std::vector<Mail> _mails;
    QFile _file;
    bool _console = false;
};
