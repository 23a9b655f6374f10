#pragma once

// The shell's glass elements (GlassPane, GlassCircle) are shared by other screens.
#include "widgets/glass.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

class AppState;
class QBoxLayout;
namespace toolkit {
class Router;
}

// The window is wide and tall enough for the navigation rail.
constexpr bool railLayout(QSize size) { return size.width() >= 700 && size.height() >= 500; }
// ... and for the list beside the conversation.
constexpr bool splitLayout(QSize size) { return railLayout(size) && size.width() >= 840; }
inline constexpr int splitListWidth = 360;

enum class ShellSection { chats, calls, contacts, settings, locked };

// The number on a destination: unread chats, incoming contact requests.
int shellBadge(const AppState &state, ShellSection section);
// The storage banner's text for a use in percent, or empty when none is due.
QString storageBannerText(const QLocale &locale, std::optional<qint64> percent);

// The frame of a top-level section: the navigation rail on the left of wide
// windows or the floating glass tab bar at the bottom of small ones, the
// restriction and storage banners above the body. It follows the state and
// the window's size.
class AppShell : public QWidget {
    Q_OBJECT
public:
    AppShell(AppState &state, toolkit::Router *router, ShellSection section, QWidget *body, bool hideBar = false,
             QWidget *parent = nullptr);

    ShellSection section() const { return _section; }
    // Hides the floating tab bar of small windows (a selection's bar takes its place); the rail stays.
    void setBarHidden(bool hidden);
    bool usesRail() const;
    // The height the floating tab bar covers at the bottom of the body (0 with the rail or no bar).
    int barInset() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    AppState &_state;
    QPointer<toolkit::Router> _router;
    ShellSection _section;
    QWidget *_body;
    bool _hideBar;
    QWidget *_rail = nullptr;
    QWidget *_divider = nullptr;
    QWidget *_banners = nullptr;
    QWidget *_bar = nullptr;
    QString _shape;
};

// The 1 px line between the rail, the list and the conversation.
QWidget *verticalDivider(QWidget *parent = nullptr);
