#pragma once

#include <QWidget>

class AuthState;

// The line at the foot of the log-in screen: the button that fetches an update
// when one is known, then "Velmora", the version and the build number of the
// running program, then the application's footer text.
class AppVersionLine : public QWidget {
    Q_OBJECT
public:
    explicit AppVersionLine(AuthState &state, QWidget *parent = nullptr);
};

// "Velmora 2.3.2 (87)" for the running program.
QString appVersionText();
