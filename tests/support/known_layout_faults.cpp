#include "known_layout_faults.h"

const QStringList &knownLayoutFaults() {
    static const QStringList known{
        // Conversation bubbles and list rows: white initials on the orange
        // avatar colour, read ticks in light blue, times and sender names in
        // colours picked without the surface they stand on, "read more" over
        // wallpapers.
        QStringLiteral(R"re(^contrast .*: "[A-Z]{1,2}" \(#ffffff on #c75b12\))re"),
        QStringLiteral(R"re(^contrast .*: "done(_all)?" )re"),
        QStringLiteral(R"re(^contrast .*: "\d\d:\d\d" .* in QWidget#qt_scrollarea_viewport)re"),
        QStringLiteral(R"re(^contrast .*: "(alice|bob|carol)" .* in QWidget#qt_scrollarea_viewport)re"),
        QStringLiteral(R"re(^contrast .*: "(Read more|keyboard_arrow_down)" )re"),
        // A long message's excerpt clips its last lines under the fade and
        // "read more" instead of ending in an ellipsis.
        QStringLiteral(R"re(^text cut: "programme de la régate)re"),
        // Right-to-left text in the composer's reply banner.
        QStringLiteral(R"re(^text cut: .* in ElidedLabel#composer-banner-preview)re"),
        // The list pane: selected filter pill, search field placeholder, the
        // reply banner's title and the glass rail's labels.
        QStringLiteral(R"re(^contrast .* in QAbstractButton#filter-all in #list-top$)re"),
        QStringLiteral(R"re(^contrast .* in QLineEdit#chat-search in #list-top$)re"),
        QStringLiteral(R"re(^contrast .* in QLabel#composer-banner-title in #composer-banner$)re"),
        QStringLiteral(R"re(^contrast .* in QAbstractButton#tab-[a-z_]+ in #shell-bar$)re"),
        // The archived chats' list has no accessible name yet.
        QStringLiteral(R"re(^no accessible name: ChatListView#archived-list)re"),
        // The reactions sheet's screenshot is taken while the sheet still
        // slides in from the bottom edge.
        QStringLiteral(R"re(^control cut: .* in #reactions-sheet$)re"),
        // The gallery's wide settings row: its two-line value loses a descender.
        QStringLiteral(R"re(^text cut: "chaque nuit" in ElidedLabel$)re"),
    };
    return known;
}
