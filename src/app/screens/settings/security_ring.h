#pragma once

#include "screens/settings/security_check.h"
#include "widgets/settings_row.h"

#include <QWidget>

#include <functional>

// The score of the security check as a ring: the share of items that are ok
// drawn with rounded ends over a faint track, the count "ok/total" in bold
// at its centre, all in the score's colour. Its size ignores the text size.
class SecurityRing : public QWidget {
    Q_OBJECT
public:
    SecurityRing(const QList<SecurityItem> &items, int diameter, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _ok;
    int _total;
    QColor _color;
};

// The security check in one row (key "security-check"): the ring, the title
// and the first protection still to enable, and a chevron.
class SecurityCheckTile : public SettingsRow {
    Q_OBJECT
public:
    SecurityCheckTile(const QLocale &locale, const QList<SecurityItem> &items, bool highlighted,
                      std::function<void()> onTap, QWidget *parent = nullptr);
};
