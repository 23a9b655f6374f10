#include "signed_in_fixture.h"

#include "screens/settings/contact_link/contact_qr_page.h"
#include "widgets/qr_code.h"
#include "widgets/settings_row.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// What zbarimg reads in the widget as drawn; empty when it reads nothing.
QString decodeDrawn(QWidget *widget) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("code.png"));
    if (!widget->grab().save(file))
        return {};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
    zbar.waitForFinished(10000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

class ContactQrTest : public SignedInTest {
protected:
    void SetUp() override { signIn(); }

    std::unique_ptr<ContactQrPage> openPage() {
        auto page = std::make_unique<ContactQrPage>(*state);
        page->setLocale(QLocale(QStringLiteral("en")));
        page->resize(480, 900);
        page->show();
        return page;
    }

    static bool settles(const ContactQrPage &page) {
        return waitUntil([&] { return page.link().has_value() || page.failed(); });
    }

    std::size_t asked(const char *method) {
        std::size_t count = 0;
        for (const ServiceRequest &request : service.requestsTo(QStringLiteral("/api/me/contact-link")))
            count += request.method == method;
        return count;
    }
};

} // namespace

// A user who never had a link gets one made on the first visit (GET, then
// one POST); the next visit only reads it. The code on screen reads back as
// the link.
TEST_F(ContactQrTest, FirstVisitMakesTheLinkAndTheCodeReadsBack) {
    const auto first = openPage();
    ASSERT_TRUE(settles(*first));
    ASSERT_TRUE(first->link().has_value());
    EXPECT_EQ(asked("GET"), 1u);
    EXPECT_EQ(asked("POST"), 1u);
    auto *code = first->findChild<QrCodeView *>(QStringLiteral("qr-code"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(decodeDrawn(code), *first->link());

    const auto second = openPage();
    ASSERT_TRUE(settles(*second));
    EXPECT_EQ(second->link(), first->link());
    EXPECT_EQ(asked("GET"), 2u);
    EXPECT_EQ(asked("POST"), 1u) << "a link at hand is not made anew";
}

// Without any link the page shows the code's icon, and the rows do nothing.
TEST_F(ContactQrTest, FailedLoadLeavesRowsInert) {
    service.injectFault({"", QStringLiteral("/api/me/contact-link"),
                         ServiceResponse::json(500, Json{{"error", "internal"}}), {}, false, -1});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const auto page = openPage();
    ASSERT_TRUE(settles(*page));
    EXPECT_TRUE(page->failed());
    EXPECT_NE(page->findChild<QLabel *>(QStringLiteral("qr-failed")), nullptr);
    EXPECT_EQ(page->findChild<QrCodeView *>(), nullptr);
    page->findChild<SettingsRow *>(QStringLiteral("qr-copy"))->click();
    page->findChild<SettingsRow *>(QStringLiteral("qr-reset"))->click();
    runEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before");
    EXPECT_EQ(asked("POST"), 0u) << "the rows ask nothing without a link";
}

// Copying puts the link itself on the clipboard.
TEST_F(ContactQrTest, CopyPutsTheLinkOnTheClipboard) {
    const auto page = openPage();
    ASSERT_TRUE(settles(*page));
    ASSERT_TRUE(page->link().has_value());
    page->findChild<SettingsRow *>(QStringLiteral("qr-copy"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *page->link());
}
