/*
 * Tests the service status page against a test service whose answers can be dropped, failed or
 * delayed, and the figures behind the page on their own. A check reads /status for the title and
 * the parts, and asks /api/about ten times to measure the delay. Faults have to be set before the
 * page opens or is refreshed, since opening it starts a check. The tests then wait for labels or
 * for busy() to change, and read the result from child widgets found by object name.
 */
#include "signed_in_fixture.h"

#include "l10n/l10n.h"
#include "screens/settings/status/latency_block.h"
#include "screens/settings/status/status_figures.h"
#include "screens/settings/status/status_page.h"
#include "widgets/settings_row.h"

#include <QAbstractButton>
#include <QLabel>

using namespace std::chrono_literals;

namespace {

// Looks the text up in English, the language the fixture sets in its constructor, so page and
// expectation use the same translations.
QString statusText(const char *key, const l10n::Params &params = {}) {
    return l10n::tr(QLocale(QStringLiteral("en")), QString::fromLatin1(key), params);
}

class StatusPageTest : public SignedInTest {
protected:
    StatusPageTest() { runTask(state->setLocale(QStringLiteral("en"))); }

    // The page is really shown because isVisible() on a child is true only when its parents are
    // shown as well. It refers to the fixture's state and must be gone before it, which holds for
    // a page local to a test.
    std::unique_ptr<StatusPage> openPage() {
        auto page = std::make_unique<StatusPage>(*state);
        page->resize(480, 900);
        page->show();
        return page;
    }

    // Opens the page and waits for its first check to end.
    std::unique_ptr<StatusPage> checkedPage() {
        // EXPECT is used since ASSERT cannot stand in a function that returns a value. After a
        // timeout the page is still returned and the test goes on.
        auto page = openPage();
        EXPECT_TRUE(waitUntil([&] { return label(*page, "status-checked")->isVisible(); }));
        return page;
    }

    // Gives null for an unknown key, and the callers use the result directly, so a key must name a
    // label the page already has, hidden or not.
    static QLabel *label(const StatusPage &page, const char *key) {
        return page.findChild<QLabel *>(QString::fromLatin1(key));
    }

    // Hidden rows are left out, so the count tells what a person would see.
    static QStringList partKeys(const StatusPage &page) {
        QStringList keys;
        for (const SettingsRow *row : page.findChildren<SettingsRow *>())
            if (row->objectName().startsWith(QLatin1String("svc-")) && row->isVisible())
                keys.append(row->objectName());
        return keys;
    }

    std::size_t statusReads() const { return service.requestsTo(QStringLiteral("/status")).size(); }
    std::size_t pings() const { return service.requestsTo(QStringLiteral("/api/about")).size(); }
};

} // namespace

TEST(StatusFigures, MedianAndQuality) {
    struct Case {
        QList<int> samples;
        std::optional<int> median;
        QString quality;
    };
    // An even count averages the middle two after sorting: 100, 150, 250, 999 gives (150 + 250) /
    // 2 = 200. The quality is taken from the rounded median, so 149 is excellent and 150 good,
    // while 399 and 400 give 399.5, rounded to 400, and that is already slow. No samples means no
    // median and no quality.
    const Case cases[] = {
        {{}, std::nullopt, {}},
        {{40}, 40, QStringLiteral("svc_quality_excellent")},
        {{300, 10, 149}, 149, QStringLiteral("svc_quality_excellent")},
        {{149, 150}, 150, QStringLiteral("svc_quality_good")},  // 149.5 rounds away from zero
        {{100, 250, 150, 999}, 200, QStringLiteral("svc_quality_good")},
        {{399, 400}, 400, QStringLiteral("svc_quality_slow")},
        {{500, 700, 400}, 500, QStringLiteral("svc_quality_slow")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(medianOf(c.samples), c.median) << c.samples.size();
        const auto quality = qualityOf(medianOf(c.samples));
        EXPECT_EQ(quality ? quality->key : QString(), c.quality) << c.samples.size();
    }
}

// Points keep 6 clear of the edges; a flat series lies on the middle line.
TEST(StatusFigures, ChartPoints) {
    // Across, 4 is left free at each side and the remaining 200 is split into nine steps, room for
    // ten samples, however few there are yet: the second point lies at 4 + 22.2. Down, the lowest
    // value sits at 48 - 6 = 42 and the highest at 6.
    const QSizeF size(208, 48);
    EXPECT_EQ(LatencyCurve::pointOf({50, 50}, 0, size), QPointF(4, 24));
    EXPECT_EQ(LatencyCurve::pointOf({50, 50}, 1, size).y(), 24);
    const QList<int> spread{100, 200};
    EXPECT_EQ(LatencyCurve::pointOf(spread, 0, size), QPointF(4, 42));
    EXPECT_EQ(LatencyCurve::pointOf(spread, 1, size), QPointF(4 + 200.0 / 9, 6));
}

// A healthy service: every part, ten samples and their figures, the link up.
TEST_F(StatusPageTest, AllWell) {
    signIn();
    const auto page = checkedPage();
    EXPECT_EQ(label(*page, "status-title")->text(), statusText("svc_all_ok"));
    EXPECT_EQ(partKeys(*page), (QStringList{"svc-messaging", "svc-files", "svc-email", "svc-notifications"}));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/status")).back().query.toString(), "format=json&lang=en");
    // The measured time differs from run to run, so the test asks only that it is a number.
    bool number = false;
    label(*page, "status-median")->text().toInt(&number);
    EXPECT_TRUE(number) << label(*page, "status-median")->text().toStdString();
    EXPECT_TRUE(label(*page, "status-range")->text().endsWith(QStringLiteral("10 measures")));
    EXPECT_TRUE(label(*page, "status-quality")->isVisible());
    EXPECT_FALSE(label(*page, "status-measuring")->isVisible());
    EXPECT_EQ(label(*page, "status-realtime")->text(), statusText("svc_realtime_on"));
    EXPECT_TRUE(page->findChild<QAbstractButton *>(QStringLiteral("status-refresh"))->isEnabled());
}

// What the service publishes decides the title; a failed reading says the
// service cannot be reached and keeps the parts read before.
TEST_F(StatusPageTest, StatesOfTheService) {
    struct Case {
        const char *why;
        std::function<void()> arrange;
        const char *title;
        int parts;
    };
    const Case cases[] = {
        {"an incident", [&] { service.incidents[QStringLiteral("files")] = QStringLiteral("Slow uploads"); },
         "svc_degraded", 4},
        {"down, with its document", [&] { service.down = true; }, "svc_down", 4},
        {"no document at all", [&] { service.dropNext("GET", QStringLiteral("/status"), -1); }, "svc_unreachable", 0},
        {"an answer that is not a document",
         [&] { service.failNext("GET", QStringLiteral("/status"), ServiceResponse::bytes(503, "text/html", "down")); },
         "svc_unreachable", 0},
    };
    for (const Case &c : cases) {
        // The service is shared by the cases, so the faults of one are cleared before the next is
        // arranged. The page is new each time, which is why a failed reading shows 0 parts here.
        service.clearFaults();
        service.incidents.clear();
        service.down = false;
        c.arrange();
        const auto page = checkedPage();
        EXPECT_EQ(label(*page, "status-title")->text(), statusText(c.title)) << c.why;
        EXPECT_EQ(partKeys(*page).size(), c.parts) << c.why;
        EXPECT_EQ(label(*page, "status-realtime")->text(), statusText("svc_realtime_off")) << c.why << ": signed out";
    }

    service.clearFaults();
    service.incidents.clear();
    service.down = false;
    // One page is kept for both readings: the first succeeds and fills 4 parts, the second is
    // dropped. The "status-checked" label already shows from the first check, so the end of the
    // second is told by busy() instead.
    const auto page = checkedPage();
    service.dropNext("GET", QStringLiteral("/status"), -1);
    page->findChild<QAbstractButton *>(QStringLiteral("status-refresh"))->click();
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    EXPECT_EQ(label(*page, "status-title")->text(), statusText("svc_unreachable"));
    EXPECT_EQ(partKeys(*page).size(), 4) << "the parts read before stay";
}

// A slow service: lost pings leave no sample, the rest are slow; a second
// refresh while a check runs does nothing.
TEST_F(StatusPageTest, SlowAndLossy) {
    // Of the ten pings 4 fail, which leaves 10 - 4 = 6 measures. The delays can add up to 4.2
    // seconds, hence the longer wait of 20 seconds below.
    service.failNext("GET", QStringLiteral("/api/about"), ServiceResponse::json(500, Json{{"error", "internal"}}), 4);
    service.delayNext("GET", QStringLiteral("/api/about"), 420ms, 10);
    const auto page = openPage();
    ASSERT_TRUE(waitUntil([&] { return page->busy(); }));
    EXPECT_FALSE(page->findChild<QAbstractButton *>(QStringLiteral("status-refresh"))->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return label(*page, "status-measuring")->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }, 20s));
    EXPECT_EQ(statusReads(), 1u);
    EXPECT_TRUE(label(*page, "status-range")->text().endsWith(QStringLiteral("6 measures")))
        << label(*page, "status-range")->text().toStdString();
    // Set a little under the 420 ms delay, and equal to the value from which the quality is slow.
    EXPECT_GE(label(*page, "status-median")->text().toInt(), 400);
    EXPECT_EQ(label(*page, "status-quality")->text(), statusText("svc_quality_slow"));
}

// A page closed during a check measures no more.
TEST_F(StatusPageTest, ClosingStopsTheCheck) {
    service.delayNext("GET", QStringLiteral("/api/about"), 200ms, 10);
    auto page = openPage();
    // Two pings prove the check is under way, with more still to come, when the page is destroyed.
    ASSERT_TRUE(waitUntil([&] { return pings() >= 2; }));
    page.reset();
    const std::size_t asked = pings();
    // Four times the delay of one answer, long enough for a check that had gone on to ask again.
    runEventsFor(800ms);
    EXPECT_EQ(pings(), asked);
}
