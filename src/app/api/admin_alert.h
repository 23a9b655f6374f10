#pragma once

#include <QString>

#include <optional>

// The administrative alert that a message of kind "alert" carries as its text.
struct AdminAlert {
    QString kind;
    QString state;
    QString title;
    QString body;

    // The alert in that language (else French, else the first one given), or
    // none when the text is not an alert.
    static std::optional<AdminAlert> parse(const QString &text, const QString &language);

    // The title, else the body's first line.
    QString line() const;
    // An https address standing alone on the body's last line, else none.
    std::optional<QString> link() const;
    // The body without that address.
    QString bodyText() const;

    bool operator==(const AdminAlert &) const = default;
};
