/*
 * Answers the widgets' questions about session, conversations, avatars and language from plain
 * public fields that a test writes directly. Writing a field announces nothing: only setLocale()
 * emits changed(), so a test that edits a field must emit the signal itself when listeners are to
 * notice. The two counters record calls, which lets a test check how often work was asked for.
 */
#pragma once

#include "widgets/kit_state.h"

#include <QHash>
#include <QSet>

// A state that the tests and the gallery fill by hand (the application state
// is not part of this library).
class FakeKitState : public KitState {
public:
    bool signedIn = true;
    QSet<qint64> locked;
    QSet<qint64> archived;
    bool season = false;
    QHash<qint64, QString> badges;
    QHash<qint64, qint64> avatarVersions;
    QHash<qint64, qint64> groupVersions;
    QHash<qint64, QByteArray> pictures;  // by user id
    QString language = QStringLiteral("fr");
    bool keysReady = false;
    int logouts = 0;
    std::optional<Restriction> restricted;
    int pictureLoads = 0;

    bool loggedIn() const override { return signedIn; }
    bool isLocked(qint64 id) const override { return locked.contains(id); }
    // An id in both sets counts as locked only: with locked {12} and archived {13, 12}, 12 gives
    // false and 13 true.
    bool isArchived(qint64 id) const override { return archived.contains(id) && !locked.contains(id); }
    bool christmas() const override { return season; }
    QString badgeOf(qint64 userId) const override { return badges.value(userId); }
    qint64 avatarVersionOf(qint64 userId) const override { return avatarVersions.value(userId); }
    qint64 groupAvatarVersion(qint64 id) const override { return groupVersions.value(id); }
    QCoro::Task<QByteArray> avatarBytes(qint64 userId, qint64) override {
        // Counted before the lookup, so a user without a picture adds one too.
        ++pictureLoads;
        co_return pictures.value(userId);
    }
    QCoro::Task<QByteArray> groupAvatarBytes(qint64, qint64) override { co_return QByteArray(); }
    QString locale() const override { return language; }
    void setLocale(const QString &code) override {
        language = code;
        Q_EMIT changed();
    }
    bool e2eeReady() const override { return keysReady; }
    QCoro::Task<> logout() override {
        ++logouts;
        co_return;
    }
    std::optional<Restriction> restriction() const override { return restricted; }
};
