#include "settings_pages_fixture.h"

#include "platform/outgoing_file.h"
#include "screens/settings/devices/devices_page.h"
#include "screens/media/photo_cropper.h"
#include "screens/settings/profile/profile_settings_page.h"
#include "widgets/formatters.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

using DevicesPages = SettingsPagesTest;
using ProfilePages = SettingsPagesTest;

QStringList sessionRows(QWidget *window) {
    QStringList keys;
    for (QWidget *widget : window->findChildren<QWidget *>())
        if (widget->isVisible() && widget->objectName().startsWith(QLatin1String("session-")) &&
            !widget->objectName().startsWith(QLatin1String("session-disconnect-")))
            keys.append(widget->objectName());
    return keys;
}

} // namespace

// The sessions are listed in the service's order, this device's without a
// way to end it. Ending one session reloads the list; ending all the others
// (once confirmed) says how many ended and leaves this device alone.
TEST_F(DevicesPages, SessionsAreListedAndEnded) {
    const auto other = [this](const char *name, const char *platform) {
        return service.accounts().signIn(userId, Json{{"device_name", name}, {"platform", platform}});
    };
    other("Pixel 8", "android");
    other("Firefox", "web");
    auto *page = open(new DevicesPage(*state));
    ASSERT_TRUE(waitUntil([&] { return page->sessions().has_value(); }));
    flushEvents();
    const QList<SessionInfo> sessions = *page->sessions();
    ASSERT_EQ(sessions.size(), 3);
    ASSERT_TRUE(sessions.first().current);
    EXPECT_EQ(sessionRows(window.get()).size(), 3);
    EXPECT_EQ(find(QStringLiteral("session-disconnect-%1").arg(sessions.first().id)), nullptr);
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("session-%1").arg(sessions.first().id))
                    ->accessibleName()
                    .endsWith(tr("this_device")));

    click(QStringLiteral("session-disconnect-%1").arg(sessions.at(1).id).toLatin1().constData());
    ASSERT_TRUE(waitUntil([&] { return page->sessions()->size() == 2; }));
    flushEvents();
    EXPECT_EQ(sessionRows(window.get()).size(), 2);

    freshSnacks();
    click("sign-out-others");
    click("confirm-ok");
    EXPECT_TRUE(snackShows(tr("sign_out_others_done", {{QStringLiteral("count"), QStringLiteral("1")}})))
        << snack().toStdString();
    ASSERT_TRUE(waitUntil([&] { return page->sessions()->size() == 1; }));
    flushEvents();
    EXPECT_EQ(find("sign-out-others"), nullptr);
    EXPECT_TRUE(state->loggedIn());
}

// The texts of a session row: the first line only with what is known, the
// build only from 1 on, the place in the interface language, else English.
TEST_F(DevicesPages, RowTextsLeaveOutWhatIsUnknown) {
    const QDateTime now = clock.now();
    const auto session = [&](const Json &extra) {
        Json json{{"id", 7}, {"device_name", "Laptop"}, {"platform", "linux"},
                  {"last_used_at", "2026-03-10T11:00:00Z"}, {"current", false}};
        json.update(extra);
        return SessionInfo::fromJson(json);
    };
    const QString en = QStringLiteral("en");
    const QString last = l10n::trLang(
        en, QStringLiteral("last_active"),
        {{QStringLiteral("when"), formatRelative(QLocale(en), session(Json::object()).lastUsedAt, now)}});
    const struct {
        Json extra;
        QString firstLine;
        QString place;
    } cases[] = {
        {Json::object(), {}, {}},
        {Json{{"client_version", "2.3.2"}, {"client_build", 0}}, QStringLiteral("Velmora 2.3.2"), {}},
        {Json{{"client_version", "2.3.2"}, {"client_build", 87}}, QStringLiteral("Velmora 2.3.2 (87)"), {}},
        {Json{{"location", Json{{"en", "Lyon, France"}}}}, {}, QStringLiteral("Lyon, France")},
        {Json{{"location", Json{{"xx", "Lyon"}}}}, {}, {}},
    };
    for (const auto &c : cases) {
        QStringList lines;
        if (!c.firstLine.isEmpty())
            lines.append(c.firstLine);
        lines.append(last);
        if (!c.place.isEmpty())
            lines.append(c.place);
        EXPECT_EQ(DevicesPage::details(en, session(c.extra), now), lines.join(QLatin1Char('\n')))
            << c.extra.dump();
    }
}

// The name and the status are edited in a sheet: a text that trims to the
// one in force sends nothing and says nothing; a new one is saved trimmed;
// an empty status shows "add a status"; a refusal shows under the field and
// the sheet stays open with the text.
TEST_F(ProfilePages, NameAndStatusEditsSaveTrimmedChanges) {
    open(new ProfileSettingsPage(*state));
    const QString name = state->me()->displayName;

    click("profile-name");
    type("profile-edit-field", QStringLiteral("  ") + name + QStringLiteral(" "));
    click("profile-edit-save");
    EXPECT_EQ(find("profile-edit-sheet"), nullptr);
    EXPECT_EQ(requests("PATCH", QStringLiteral("/api/me")), 0u);

    click("profile-name");
    type("profile-edit-field", QStringLiteral(" Alicia "));
    QTest::keyClick(find<QLineEdit>("profile-edit-field"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return state->me()->displayName == u"Alicia"; }));
    EXPECT_TRUE(snackShows(tr("saved")));
    flushEvents();
    EXPECT_EQ(description("profile-name"), u"Alicia");

    freshSnacks();
    service.failNext("PATCH", QStringLiteral("/api/me"), ServiceResponse::json(400, Json{{"error", "invalid_status"}}));
    click("profile-status");
    type("profile-edit-field", QStringLiteral("Away"));
    click("profile-edit-save");
    ASSERT_TRUE(waitUntil([&] { return find("profile-edit-error") != nullptr; }));
    EXPECT_NE(find("profile-edit-sheet"), nullptr);
    EXPECT_EQ(find<QLineEdit>("profile-edit-field")->text(), u"Away");
    type("profile-edit-field", QStringLiteral("   "));
    click("profile-edit-save");
    ASSERT_TRUE(waitUntil([&] { return find("profile-edit-sheet") == nullptr; }));
    flushEvents();
    EXPECT_EQ(state->me()->status, QString());
    EXPECT_EQ(description("profile-status"), tr("status_add"));
}

// A cropped photo of exactly 5 MiB is sent; one byte more is refused here.
TEST_F(ProfilePages, PhotoSizeLimitIsInclusive) {
    auto *page = open(new ProfileSettingsPage(*state));
    freshSnacks();
    runTask(page->uploadPhoto(OutgoingFile::inMemory(QStringLiteral("photo.jpg"),
                                                     QByteArray(ProfileSettingsPage::kPhotoMaxBytes + 1, 'x'))));
    EXPECT_EQ(snack(), tr("photo_too_large"));
    EXPECT_EQ(requests("PUT", QStringLiteral("/api/me/avatar")), 0u);

    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QByteArray photo = toSquareJpeg(png);
    ASSERT_FALSE(photo.isEmpty());
    EXPECT_EQ(QImage::fromData(photo).size(), QSize(512, 512));
    photo.append(QByteArray(ProfileSettingsPage::kPhotoMaxBytes - photo.size(), '\0'));
    freshSnacks();
    runTask(page->uploadPhoto(OutgoingFile::inMemory(QStringLiteral("photo.jpg"), photo)));
    EXPECT_EQ(requests("PUT", QStringLiteral("/api/me/avatar")), 1u);
    EXPECT_TRUE(snackShows(tr("saved"))) << snack().toStdString();
}

// The badge switch shows only on the "vip" plan for members.
TEST_F(ProfilePages, BadgeSwitchOnlyForVipMembers) {
    const struct {
        const char *plan;
        const char *staff;
        bool shown;
    } cases[] = {{"vip", "member", true}, {"vip", "admin", false}, {"standard", "member", false}};
    for (const auto &c : cases) {
        service.user(userId)["plan"] = c.plan;
        service.user(userId)["staff"] = c.staff;
        runTask(state->refreshMe());
        auto *page = open(new ProfileSettingsPage(*state));
        EXPECT_EQ(find("show-vip-badge") != nullptr, c.shown) << c.plan << " " << c.staff;
        stack->pop();
        flushEvents();
        Q_UNUSED(page);
    }
}
