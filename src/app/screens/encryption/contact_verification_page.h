#pragma once

#include "api/clock.h"
#include "screens/encryption/encryption_rules.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppState;
class QVariantAnimation;
class QVBoxLayout;

// Two phones and a lock badge in the encryption green, or in the error colour
// with an open lock when the check failed; while the check runs, an arc
// turns around the badge.
class VerifyIllustration : public QWidget {
    Q_OBJECT
public:
    VerifyIllustration(bool failed, QVariantAnimation *spin, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {172, 160}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _failed;
    QPointer<QVariantAnimation> _spin;
};

// Checks a contact's published keys afresh and shows the check as three
// steps, paced every 550 ms, then the verdict, with the way on to comparing
// the safety number by hand.
//
// Control keys: "contact-verification", "verify-verdict", "verify-step-<i>",
// "verify-user", "verify-learn-more".
class ContactVerificationPage : public QWidget {
    Q_OBJECT
public:
    ContactVerificationPage(AppState &state, qint64 userId, QString name, QWidget *parent = nullptr);

    const ContactCheckSteps &steps() const { return _steps; }

private:
    QCoro::Task<> _check();
    void _tick();
    void rebuild();
    QWidget *_step(int index, const QString &label);
    QCoro::Task<> _learnMore();
    QString text(const QString &key) const;

    AppState &_state;
    qint64 _userId;
    QString _name;
    QDateTime _openedAt;
    ContactCheckSteps _steps;
    TimerHandle _timer;
    QVariantAnimation *_spin = nullptr;
    QVBoxLayout *_list = nullptr;
    QPointer<QWidget> _content;
    // What the content was drawn from: it is drawn anew only when that changes.
    struct Drawn {
        int step = 0;
        bool done = false;
        bool verified = false;
        QString language;
        bool operator==(const Drawn &) const = default;
    };
    std::optional<Drawn> _drawn;
};

// Pushes the contact verification page over the window; completes when it has closed.
QCoro::Task<> openContactVerification(QWidget *context, AppState &state, qint64 userId, QString name);
