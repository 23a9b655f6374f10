#pragma once

#include "api/me.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

// "Restricted until {date}": the banner text of a restriction, its end as dd.MM.yyyy, HH:mm.
QString restrictionText(const QLocale &locale, const Restriction &restriction);
// The text of a restriction's reason: the five known reasons translated, any other as the service sent it.
QString restrictionReasonText(const QLocale &locale, const QString &reason);

// Shows the restriction page over the window; ends when it is closed.
QCoro::Task<> openRestriction(QWidget *context);

// The strip shown instead of the composer while the account is restricted;
// tapping it opens the restriction page.
class RestrictionBar : public QWidget {
    Q_OBJECT
public:
    explicit RestrictionBar(const Restriction &restriction, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// Why and until when the account is restricted, and how to contest it; it
// follows the state and says so when the restriction is over.
class RestrictionPage : public QWidget {
    Q_OBJECT
public:
    explicit RestrictionPage(QWidget *parent = nullptr);

    // Opens the contact form to the support staff with a subject.
    using ContactTeam = std::function<void(QWidget *context, const QString &subject)>;
    static void setContactTeam(ContactTeam open);

private:
    void rebuild();

    QWidget *_body = nullptr;
};
