#pragma once

#include "widgets/kit_state.h"

class AppState;

// The shared screen elements' view of the application state. Archived
// conversations and the picture cache are not part of the state yet: until
// they are, no conversation is archived and no picture is loaded.
class AppKitState final : public KitState {
    Q_OBJECT
public:
    explicit AppKitState(AppState &state, QObject *parent = nullptr);

    bool loggedIn() const override;
    bool isLocked(qint64 conversationId) const override;
    bool isArchived(qint64 conversationId) const override;
    bool christmas() const override;
    QString badgeOf(qint64 userId) const override;
    qint64 avatarVersionOf(qint64 userId) const override;
    qint64 groupAvatarVersion(qint64 conversationId) const override;
    QCoro::Task<QByteArray> avatarBytes(qint64 userId, qint64 version) override;
    QCoro::Task<QByteArray> groupAvatarBytes(qint64 conversationId, qint64 version) override;
    QString locale() const override;
    void setLocale(const QString &code) override;
    bool e2eeReady() const override;
    QCoro::Task<> logout() override;
    std::optional<Restriction> restriction() const override;

private:
    AppState &_state;
};
