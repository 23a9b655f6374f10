#include "known_layout_faults.h"

const QStringList &knownLayoutFaults() {
    static const QStringList known{
        // Colours the design fixes whatever they stand on: white initials on
        // the orange avatar colour (4.3:1), the light blue of the read ticks,
        // the senders' name colours, and the time (the text colour at 70 %)
        // and "read more" (the primary colour) on bubbles whose glass lets a
        // picture behind the conversation show through.
        QStringLiteral(R"re(^contrast .*: "[A-Z]{1,2}" \(#ffffff on #c75b12\))re"),
        QStringLiteral(R"re(^contrast .*: "done_all" \(#4fc3f7 on )re"),
        QStringLiteral(R"re(^contrast .*: "\d\d:\d\d" \(#ffffff on .* in QWidget#qt_scrollarea_viewport in #chat-messages$)re"),
        QStringLiteral(R"re(^contrast .*: "(alice|bob|carol)" .* in QWidget#qt_scrollarea_viewport)re"),
        QStringLiteral(R"re(^contrast .*: "(Read more|keyboard_arrow_down)" .* in #chat-messages$)re"),
        // A long message's excerpt draws its fading last lines from a picture,
        // which the check cannot read: it sees the lines above the fade end
        // at the fade's top edge.
        QStringLiteral(R"re(^text cut: "programme de la régate, avec les.*" in QWidget#qt_scrollarea_viewport in #chat-messages$)re"),
        // The encryption banner over the conversations is as tall as its
        // text on one line: a text that wraps (a device waiting for approval,
        // in French, German or Italian) shows its first line only, or pushes
        // the filters below it out of the list's top.
        QStringLiteral(R"re(^text cut: .* in QLabel in #e2ee-banner\)?$)re"),
        QStringLiteral(R"re(^control cut: QScrollArea in #list-top\)?$)re"),
        // The assistant's round button floats over the end of the
        // conversation list, as a floating action button does.
        QStringLiteral(R"re(^overlap: ChatListView#chat-list in #conversation-list and GlassCircle#assistant-button in #conversation-list\)?$)re"),
    };
    return known;
}
