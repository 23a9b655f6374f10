#pragma once

#include "api/me.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// What the shared screen elements read of the application state, and the few
// operations they start. The application state provides it and tells of every
// change with `changed`; until one is installed the elements draw without it
// (no badges, no pictures, outside the season, signed out).
class KitState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The installed state, or none.
    static KitState *current();
    static void setCurrent(KitState *state);

    virtual bool loggedIn() const = 0;
    virtual bool isLocked(qint64 conversationId) const = 0;
    // A locked conversation never counts as archived.
    virtual bool isArchived(qint64 conversationId) const = 0;
    // The winter season's look is on.
    virtual bool christmas() const = 0;
    // The badge of a user: the account's own, a contact's or a member's; empty when none.
    virtual QString badgeOf(qint64 userId) const = 0;
    virtual qint64 avatarVersionOf(qint64 userId) const = 0;
    // The avatar version of a conversation in the list; 0 when unknown.
    virtual qint64 groupAvatarVersion(qint64 conversationId) const = 0;
    // Picture bytes, loaded once per id and version; empty when there are none.
    virtual QCoro::Task<QByteArray> avatarBytes(qint64 userId, qint64 version) = 0;
    virtual QCoro::Task<QByteArray> groupAvatarBytes(qint64 conversationId, qint64 version) = 0;
    // The interface language code.
    virtual QString locale() const = 0;
    // Switches the interface language at once; telling the service may fail silently.
    virtual void setLocale(const QString &code) = 0;
    // The encryption keys are ready on this device.
    virtual bool e2eeReady() const = 0;
    // Ends the session whatever the service answers.
    virtual QCoro::Task<> logout() = 0;
    // The account's restriction while it lasts.
    virtual std::optional<Restriction> restriction() const = 0;

Q_SIGNALS:
    void changed();
};
