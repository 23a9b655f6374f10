#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

// The host of the service's web pages that help texts mention; fixed in the
// program, whatever base address the client is configured with.
inline constexpr char kHelpWebHost[] = "api.velmora.app";

// One line of a help text: a numbered step ("3.", also for "3)") or plain.
struct HelpLine {
    QString number;  // empty for a plain line
    QString text;
    bool operator==(const HelpLine &) const = default;
};
// The text's trimmed, non-empty lines.
QList<HelpLine> helpLines(const QString &text);

// A piece of a line: plain text, or a mention of the service's web pages with
// the path it leads to ("", "/download" or "/status").
struct HelpPiece {
    QString text;
    std::optional<QString> path;
    bool operator==(const HelpPiece &) const = default;
};
QList<HelpPiece> helpPieces(const QString &line);

// The secure address of a mentioned page, in the interface language.
QUrl helpWebAddress(const QString &path, const QString &language);

// Renders a help text: numbered steps with their number in a narrow column,
// mentions of the service's web pages as links that open in the browser.
// Selectable text when asked (the assistant's answers).
class HelpText : public QWidget {
    Q_OBJECT
public:
    explicit HelpText(const QString &text, bool selectable = false, QWidget *parent = nullptr);
};
