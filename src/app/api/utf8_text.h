#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

// A text held as UTF-8: a message in a Latin script takes about half the
// room of a QString. It is assigned from a QString and reads as one where a
// QString is needed; reading makes a new QString each time, so code that
// reads a text often keeps what it derives (as the search memo does), and
// emptiness, comparison and the UTF-8 itself need no conversion.
// A lone surrogate in an assigned QString becomes what QString::toUtf8 makes
// of it, as in every form the text is written in.
class Utf8Text {
public:
    Utf8Text() = default;
    Utf8Text(const QString &text);  // NOLINT: assigned like the QString it stands for
    // Valid UTF-8 is kept as it is; anything else is read as QString::fromUtf8 reads it.
    static Utf8Text fromUtf8(std::string_view utf8);
    // Bytes that isValidUtf8 took, kept as they are (shared with the array given).
    static Utf8Text fromValidUtf8(QByteArray utf8);
    static bool isValidUtf8(std::string_view utf8);

    bool isEmpty() const { return _utf8.isEmpty(); }
    void clear() { _utf8.clear(); }
    QString toString() const;
    operator QString() const { return toString(); }  // NOLINT: reads as a QString
    // The UTF-8, shared with this text.
    const QByteArray &toUtf8() const { return _utf8; }
    std::string_view utf8() const { return {_utf8.constData(), std::size_t(_utf8.size())}; }
    std::string toStdString() const { return std::string(utf8()); }

    bool operator==(const Utf8Text &other) const { return _utf8 == other._utf8; }
    bool operator==(const QString &text) const { return toString() == text; }

private:
    QByteArray _utf8;
};

// The QString of that UTF-8, in the room it needs: Qt sizes a text decoded
// from UTF-8 for one unit per byte, so a text kept in a script of two or
// three bytes a character would hold up to three times its room.
QString decodeUtf8(std::string_view utf8);
