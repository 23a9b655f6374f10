/*
 * Checks which paths count as inside the locked area, using a stub state that locks a single
 * conversation. With the state fixed, the answer in the table depends on the path alone.
 */
#include "screens/lock/locked_area.h"
#include "widgets/kit_state.h"

#include <gtest/gtest.h>

namespace {

// Conversation 12 is locked; nothing else is read.
class TwelveLocked final : public KitState {
public:
    bool loggedIn() const override { return true; }
    bool isLocked(qint64 id) const override { return id == 12; }
    bool isArchived(qint64) const override { return false; }
    bool christmas() const override { return false; }
    QString badgeOf(qint64) const override { return {}; }
    qint64 avatarVersionOf(qint64) const override { return 0; }
    qint64 groupAvatarVersion(qint64) const override { return 0; }
    QCoro::Task<QByteArray> avatarBytes(qint64, qint64) override { co_return QByteArray(); }
    QCoro::Task<QByteArray> groupAvatarBytes(qint64, qint64) override { co_return QByteArray(); }
    QString locale() const override { return QStringLiteral("en"); }
    void setLocale(const QString &) override {}
    bool e2eeReady() const override { return true; }
    QCoro::Task<> logout() override { co_return; }
    std::optional<Restriction> restriction() const override { return std::nullopt; }
};

} // namespace

TEST(LockedArea, ListAndPagesOfLockedConversations) {
    TwelveLocked state;
    // The list path has to match whole, so "/locked/x" is outside, while a page below a
    // conversation, such as "/c/12/info", is as locked as the conversation. "/c/abc" and "/c/"
    // carry no usable id and count as outside.
    const std::pair<const char *, bool> cases[] = {
        {"/locked", true},   {"/c/12", true},      {"/c/12/info", true}, {"/c/13", false},
        {"/c/abc", false},   {"/locked/x", false}, {"/", false},         {"/c/", false},
    };
    for (const auto &[path, inside] : cases)
        EXPECT_EQ(inLockedArea(&state, QString::fromLatin1(path)), inside) << path;
    // Without a state nothing can be known as locked, so even "/c/12" is outside.
    EXPECT_FALSE(inLockedArea(nullptr, QStringLiteral("/c/12")));
}
