/*
 * Rewrites session descriptions as plain lists of lines. SdpLines splits the text, each rule
 * copies the lines into a new list while it changes, drops or adds some, and the list is joined
 * again with the separator found at the start. The low-data and bandwidth rules follow a flag that
 * is set anew at each "m=" line, which tells them whether they are inside their kind of section.
 * The two relay functions share one pattern and one way to hide addresses, so that whole
 * descriptions and single candidates are treated alike.
 */
#include "calls/sdp_adjust.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <utility>
#include <vector>

namespace {

// A description as a list of lines, split and joined at its own separator.
// An empty last line left by a trailing separator is kept like any other.
struct SdpLines {
    // Once "\r\n" occurs anywhere, a lone "\n" does not split: it stays inside its line and comes
    // back as it was.
    explicit SdpLines(const QString &sdp)
        : separator(sdp.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n")),
          lines(sdp.split(separator)) {}

    QString joined(const QStringList &result) const { return result.join(separator); }

    // Must stay declared before the lines: members are initialised in the order of declaration,
    // and the split reads the separator.
    QString separator;
    QStringList lines;
};

bool startsMediaSection(const QString &line) { return line.startsWith(QLatin1String("m=")); }

// Inserts the lines right after the first line that begins with the prefix;
// inserts nothing when there is no such line.
void insertAfterFirst(QStringList &lines, const QString &prefix, const QStringList &inserted) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(prefix)) {
            // The growing offset keeps the inserted lines in their own order: after a match at
            // index 3, two lines go to 4 and 5.
            for (qsizetype j = 0; j < inserted.size(); ++j)
                lines.insert(i + 1 + j, inserted[j]);
            return;
        }
    }
}

// The Opus format parameters of the low-data profile, in the order in which
// missing ones are appended.
const std::vector<std::pair<QString, QString>> &lowDataOpusParameters() {
    static const std::vector<std::pair<QString, QString>> parameters = {
        {QStringLiteral("maxaveragebitrate"), QStringLiteral("16000")},
        {QStringLiteral("usedtx"), QStringLiteral("1")},
        {QStringLiteral("stereo"), QStringLiteral("0")},
        {QStringLiteral("sprop-stereo"), QStringLiteral("0")},
    };
    return parameters;
}

// name=value parameters of a format line: a part without "=" after its first
// character is dropped; a repeated name keeps its first place and last value.
class FormatParameters {
public:
    explicit FormatParameters(const QString &text) {
        for (const QString &part : text.split(u';')) {
            // Only the first "=" divides name from value, so a value may hold more of them.
            const qsizetype equals = part.indexOf(u'=');
            if (equals < 1)
                continue;
            set(part.left(equals).trimmed(), part.mid(equals + 1).trimmed());
        }
    }

    void set(const QString &name, const QString &value) {
        // The place is an index and not a pointer, because the vector may move its elements when
        // it grows.
        if (const auto found = _places.constFind(name); found != _places.cend()) {
            _parameters[*found].second = value;
            return;
        }
        _places.insert(name, _parameters.size());
        _parameters.emplace_back(name, value);
    }

    QString toString() const {
        QStringList parts;
        for (const auto &[name, value] : _parameters)
            parts.append(name + u'=' + value);
        return parts.join(u';');
    }

private:
    std::vector<std::pair<QString, QString>> _parameters;
    QHash<QString, std::size_t> _places;  // of each name in _parameters
};

const QString ptime40 = QStringLiteral("a=ptime:40");

// Parameters that the line already has keep their place and take the new value, the others follow
// at the end: "stereo=1;usedtx=0" becomes
// "stereo=0;usedtx=1;maxaveragebitrate=16000;sprop-stereo=0".
QString lowDataOpusFormat(const QString &payloadType, const QString &parameters) {
    FormatParameters rebuilt(parameters);
    for (const auto &[name, value] : lowDataOpusParameters())
        rebuilt.set(name, value);
    return QStringLiteral("a=fmtp:") + payloadType + u' ' + rebuilt.toString();
}

// The space in front and the space or line end behind make "relay" match as a whole word only.
const QRegularExpression &relayType() {
    static const QRegularExpression pattern(QStringLiteral(" typ relay( |$)"));
    return pattern;
}

// Works on its own copy. The address and port are overwritten rather than cut out, so the
// candidate keeps its form; one without a related address comes back as it is.
QString hideRelatedAddress(QString candidate) {
    static const QRegularExpression related(QStringLiteral(" raddr \\S+ rport \\d+"));
    const QRegularExpressionMatch match = related.match(candidate);
    if (match.hasMatch())
        candidate.replace(match.capturedStart(), match.capturedLength(), QStringLiteral(" raddr 0.0.0.0 rport 0"));
    return candidate;
}

}  // namespace

QString lowDataSdp(const QString &sdp) {
    static const QRegularExpression opusMap(QStringLiteral("^a=rtpmap:(\\d+) opus/48000"),
                                            QRegularExpression::CaseInsensitiveOption);
    const SdpLines sdpLines(sdp);
    QString payloadType;
    // The payload type is assigned per description, so it has to be looked up: "a=rtpmap:111
    // opus/48000/2" gives "111". The first Opus mapping wins.
    for (const QString &line : sdpLines.lines) {
        if (const auto match = opusMap.match(line); match.hasMatch()) {
            payloadType = match.captured(1);
            break;
        }
    }
    if (payloadType.isEmpty())
        return sdp;

    // The closing space is part of the prefix, otherwise type 11 would also match the format line
    // of type 111.
    const QString formatPrefix = QStringLiteral("a=fmtp:") + payloadType + u' ';
    QStringList result;
    bool audio = false;
    bool rebuilt = false;
    for (const QString &line : sdpLines.lines) {
        if (startsMediaSection(line))
            audio = line.startsWith(QLatin1String("m=audio"));
        // Old packet times go wherever they stand in the section; the new one is appended straight
        // to the result and never passes this test.
        if (audio && line.startsWith(QLatin1String("a=ptime:")))
            continue;
        if (audio && line.startsWith(formatPrefix)) {
            result.append(lowDataOpusFormat(payloadType, line.mid(formatPrefix.size())));
            result.append(ptime40);
            rebuilt = true;
            continue;
        }
        result.append(line);
    }
    // Without a format line to rebuild, a new one made of the four low-data parameters goes behind
    // the Opus mapping, together with the packet time.
    if (!rebuilt)
        insertAfterFirst(result, QStringLiteral("a=rtpmap:") + payloadType + u' ',
                         {lowDataOpusFormat(payloadType, QString()), ptime40});
    return sdpLines.joined(result);
}

QString videoBandwidthSdp(const QString &sdp, int kbps) {
    const SdpLines sdpLines(sdp);
    const QString bandwidth = QStringLiteral("b=AS:") + QString::number(kbps);
    QStringList result;
    bool video = false;
    for (const QString &line : sdpLines.lines) {
        if (startsMediaSection(line))
            video = line.startsWith(QLatin1String("m=video"));
        // The section's own limits are dropped before the new one is added, so that no older rate
        // competes with it.
        if (video && (line.startsWith(QLatin1String("b=AS:")) || line.startsWith(QLatin1String("b=TIAS:"))))
            continue;
        result.append(line);
        if (video && line.startsWith(QLatin1String("c=")))
            result.append(bandwidth);
    }
    return sdpLines.joined(result);
}

QString videoStartSdp(const QString &sdp, int kbps) {
    static const QRegularExpression videoMap(QStringLiteral("^a=rtpmap:(\\d+) (?:VP8|H264)/90000"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression formatLine(QStringLiteral("^a=fmtp:(\\d+) (.*)$"));
    const QString startPrefix = QStringLiteral("x-google-start-bitrate=");
    const QString startRate = startPrefix + QString::number(kbps);

    // One pass over the lines each, with sets: a description may name many
    // payload types.
    const SdpLines sdpLines(sdp);
    // The types are collected in a pass of their own, because a format line names only a number
    // and the codec stands in the mapping line. Types of other codecs, such as retransmission,
    // stay out of the set and keep their format lines unchanged.
    QSet<QString> videoTypes;
    for (const QString &line : sdpLines.lines) {
        if (const auto match = videoMap.match(line); match.hasMatch())
            videoTypes.insert(match.captured(1));
    }

    QSet<QString> formatted;
    QStringList result;
    result.reserve(sdpLines.lines.size());
    for (const QString &line : sdpLines.lines) {
        const auto match = formatLine.match(line);
        if (!match.hasMatch() || !videoTypes.contains(match.captured(1))) {
            result.append(line);
            continue;
        }
        QStringList parts;
        // An earlier start rate is removed first, so applying the rule twice does not leave two.
        // With 800, "packetization-mode=1;x-google-start-bitrate=300" becomes
        // "packetization-mode=1;x-google-start-bitrate=800". The comparison ignores spaces around
        // a part, but a kept part retains them.
        for (const QString &part : match.captured(2).split(u';')) {
            const QString trimmed = part.trimmed();
            if (!trimmed.isEmpty() && !trimmed.startsWith(startPrefix))
                parts.append(part);
        }
        parts.append(startRate);
        result.append(QStringLiteral("a=fmtp:") + match.captured(1) + u' ' + parts.join(u';'));
        formatted.insert(match.captured(1));
    }

    // A video type without a format line gains one after its first rtpmap line.
    const QLatin1String mapPrefix("a=rtpmap:");
    QStringList completed;
    completed.reserve(result.size());
    for (const QString &line : std::as_const(result)) {
        completed.append(line);
        if (!line.startsWith(mapPrefix))
            continue;
        const QString type = line.mid(mapPrefix.size()).section(u' ', 0, 0);
        // A mapping line that ends right after its type has no codec name: the type is then the
        // whole rest of the line, both sizes are equal and the line is passed over.
        if (line.size() > mapPrefix.size() + type.size() && videoTypes.contains(type) && !formatted.contains(type)) {
            completed.append(QStringLiteral("a=fmtp:") + type + u' ' + startRate);
            // Remembered at once, so that a second mapping of the same type adds no second format
            // line.
            formatted.insert(type);
        }
    }
    return sdpLines.joined(completed);
}

QString relaySdp(const QString &sdp) {
    const SdpLines sdpLines(sdp);
    QStringList result;
    for (const QString &line : sdpLines.lines) {
        if (line.startsWith(QLatin1String("a=candidate:"))) {
            // A candidate of another type is simply not copied, which removes its line from the
            // description.
            if (relayType().match(line).hasMatch())
                result.append(hideRelatedAddress(line));
        } else if (line.startsWith(QLatin1String("c=IN IP"))) {
            // The tested prefix covers IP4 and IP6 alike, so an IPv6 connection line turns into an
            // IPv4 one.
            result.append(QStringLiteral("c=IN IP4 0.0.0.0"));
        } else if (line.startsWith(QLatin1String("a=rtcp:"))) {
            // The line is replaced as a whole, so its port disappears together with the address.
            result.append(QStringLiteral("a=rtcp:9 IN IP4 0.0.0.0"));
        } else {
            result.append(line);
        }
    }
    return sdpLines.joined(result);
}

std::optional<QString> relayCandidate(const QString &candidate) {
    if (!relayType().match(candidate).hasMatch())
        return std::nullopt;
    return hideRelatedAddress(candidate);
}
