/*
 * Each sent mail becomes one text line for the optional file and console and one entry in memory,
 * with the address trimmed and lowercased on both sending and lookup so that the two agree.
 */
#include "mailbox.h"

#include <iostream>

QString Mailbox::Mail::line() const {
    QString text = sentAt.toUTC().toString(Qt::ISODate) + QStringLiteral(" to=") + to + QStringLiteral(" kind=") + kind;
    if (!code.isEmpty())
        text += QStringLiteral(" code=") + code;
    if (!link.isEmpty())
        text += QStringLiteral(" link=") + link;
    return text;
}

bool Mailbox::appendTo(const QString &path) {
    // A file must not be renamed while open, so a second call lets go of the first file before it
    // switches.
    _file.close();
    _file.setFileName(path);
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    // The mails carry sign-in codes: only this user reads them.
    return _file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void Mailbox::send(Mail mail) {
    mail.to = mail.to.trimmed().toLower();
    const QByteArray line = mail.line().toUtf8() + '\n';
    if (_file.isOpen()) {
        _file.write(line);
        _file.flush();
    }
    if (_console)
        std::cout << line.constData() << std::flush;
    _mails.push_back(std::move(mail));
}

std::optional<Mailbox::Mail> Mailbox::lastTo(const QString &address) const {
    const QString wanted = address.trimmed().toLower();
    // Mails are appended, so the first match from the end is the newest.
    for (auto mail = _mails.rbegin(); mail != _mails.rend(); ++mail)
        if (mail->to == wanted)
            return *mail;
    return std::nullopt;
}
