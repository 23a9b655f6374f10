#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppState;
class QVBoxLayout;

// The safety number's QR payload: the prefix, then its digits without spaces.
QString safetyQr(const QString &number);

// Lets the user compare a contact's safety number by hand, as a QR code or
// as digits, and mark the contact verified. Without a number given, the page
// checks the contact's keys itself; a failed check leads on to the contact
// verification page.
//
// Control keys: "user-verification", "verify-status", "verify-qr", "verify-number",
// "verify-unmark", "verify-check-again".
class UserVerificationPage : public QWidget {
    Q_OBJECT
public:
    UserVerificationPage(AppState &state, qint64 userId, QString name, std::optional<QString> number,
                         QWidget *parent = nullptr);

private:
    QCoro::Task<> _check();
    void rebuild();
    QString text(const char *key) const;

    AppState &_state;
    qint64 _userId;
    QString _name;
    std::optional<QString> _number;
    bool _failed = false;
    QVBoxLayout *_list = nullptr;
    QPointer<QWidget> _content;
    // What the content was drawn from: it is drawn anew only when that changes.
    struct Drawn {
        bool verified = false;
        bool failed = false;
        bool numbered = false;
        QString language;
        bool operator==(const Drawn &) const = default;
    };
    std::optional<Drawn> _drawn;
};

// The safety number as a QR code to show to the contact.
//
// Control keys: "safety-qr".
class QrVerifyPage : public QWidget {
    Q_OBJECT
public:
    QrVerifyPage(const QString &language, const QString &name, const QString &number, QWidget *parent = nullptr);
};

// The safety number as 12 groups of digits, with the verification mark to set or clear.
//
// Control keys: "safety-number", "verify-mark", "verify-unmark".
class NumberPage : public QWidget {
    Q_OBJECT
public:
    NumberPage(AppState &state, qint64 userId, QString name, QString number, QWidget *parent = nullptr);

private:
    void rebuild();

    AppState &_state;
    qint64 _userId;
    QString _name;
    QString _number;
    QVBoxLayout *_list = nullptr;
    QPointer<QWidget> _content;
    std::optional<bool> _drawnVerified;
};

// Pushes the manual verification page over the window; completes when it has closed.
QCoro::Task<> openUserVerification(QWidget *context, AppState &state, qint64 userId, QString name,
                                   std::optional<QString> number = std::nullopt);
