/*
 * Drives the report page through signed-in chat clients and a test service, then compares what
 * reached the service with what the page shows. SetUp prepares the chat, open() starts the page as
 * a running task and returns once the page can be found, and the tests then click its controls by
 * object name. Sending is asynchronous, so each test waits for `answer` or for the send button
 * before it looks at the results. Filed reports are read from `desk`, and blocks from Alice's own
 * state.
 */
#include "chat_window.h"

#include "l10n/l10n.h"
#include "report_routes.h"
#include "screens/report/report_page.h"
#include "toolkit/snack_bar_host.h"
#include "widgets/buttons.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

// Builds the expected text from the same translation keys, so a reworded string doesn't break the
// tests. It matches the page only because SetUp switches Alice to "en".
QString englishText(const char *key, const l10n::Params &params = {}) {
    return l10n::tr(QLocale(QStringLiteral("en")), QString::fromLatin1(key), params);
}

// Alice reports Bob in their direct chat, where Bob wrote three messages.
class ReportPageTest : public ChatClients {
protected:
    // The base class has to be set up before anyone signs in. Each text is sent to completion
    // before the next, which fixes the order: index 0 is "first", 1 is "second" and 2 is "third".
    void SetUp() override {
        ChatClients::SetUp();
        alice = &signIn(QStringLiteral("alice"));
        bob = &signIn(QStringLiteral("bob"));
        runTask(alice->state->setLocale(QStringLiteral("en")));
        chat = conversation(QStringLiteral("direct"), {alice, bob});
        for (const char *text : {"first", "second", "third"})
            runTask(bob->state->sendText(chat, QString::fromLatin1(text)));
        // Opened too: only readable messages go with a report.
        ASSERT_TRUE(waitUntil([&] {
            const QList<Message> &messages = alice->state->messages(chat);
            return messages.size() == 3 && std::ranges::all_of(messages, [](const Message &message) {
                       return message.e2eeState == E2EEState::open;
                   });
        }));
        alice->openWindow(QSize(480, 900));
    }

    // Opens the page; its answer lands in `answer` once it closes.
    void open(std::optional<Message> message = std::nullopt, std::optional<qint64> about = std::nullopt) {
        // The lambda captures nothing and takes everything as parameters, because parameters are
        // kept in the coroutine's frame while captures would be lost with the temporary lambda.
        // `answer` is passed by reference and written only when openReport finishes, so the
        // fixture has to outlive the task. Without `about` the report concerns the direct chat.
        running.emplace([](QWidget *context, AppState &state, std::optional<qint64> conversationId, qint64 userId,
                           std::optional<Message> reported, std::optional<bool> &out) -> QCoro::Task<> {
            out = co_await openReport(context, state, conversationId, QStringLiteral("Bob"), userId, std::move(reported));
        }(alice->root, *alice->state, about ? about : std::optional<qint64>(chat), bob->userId, std::move(message), answer));
        ASSERT_TRUE(waitUntil([&] { return alice->find<ReportPage>(QStringLiteral("report-page")) != nullptr; }));
    }

    // Gives null when no such widget of type T exists; the tests rely on that to show that a row
    // or the preview is absent.
    template <typename T = QAbstractButton>
    T *control(const char *key) const {
        return alice->find<T>(QString::fromLatin1(key));
    }

    // The index counts from 0 in the order of Alice's list.
    const Message &aliceMessage(int index) const { return alice->state->messages(chat).at(index); }

    QString snackText() const { return toolkit::SnackBarHost::of(alice->window.get())->currentText(); }

    ChatClient *alice = nullptr;
    ChatClient *bob = nullptr;
    qint64 chat = 0;
    // Empty while the page is open, then true after a report or false after going back. A test
    // that opens the page twice has to reset it in between, or its next wait would end at once
    // with the old value.
    std::optional<bool> answer;
    // Keeps the page's task for as long as the test needs it; opening again replaces it.
    std::optional<QCoro::Task<>> running;
    // Bound when the fixture is constructed, so `service` has to exist by then.
    SupportDesk &desk = supportDesk(service);
};

} // namespace

// A reported message goes with its neighbours; the report is filed before the
// block, the page closes with true and says both happened.
TEST_F(ReportPageTest, ReportWithMessagesThenBlock) {
    // "second" has one neighbour on each side, which gives the count of 3 in the label below.
    open(aliceMessage(1));
    EXPECT_FALSE(control("report-send")->isEnabled()) << "no reason chosen yet";
    EXPECT_TRUE(control("report-include")->isChecked());
    EXPECT_EQ(control("report-include")->accessibleName(), englishText("report_attach", {{QStringLiteral("n"), "3"}}));
    EXPECT_EQ(control<QWidget>("report-preview"), nullptr) << "the preview starts folded";
    control("report-preview-toggle")->click();
    // Looked up again after the click, since the preview did not exist before it.
    ASSERT_NE(control<QWidget>("report-preview"), nullptr);
    EXPECT_EQ(control<KitButton>("report-preview-toggle")->text(), englishText("report_attach_hide"));

    control("report-reason-harassment")->click();
    control<QPlainTextEdit>("report-comment")->setPlainText(QStringLiteral("  please look  "));
    control("report-block")->click();
    ASSERT_TRUE(control("report-send")->isEnabled());
    control("report-send")->click();
    // The click only starts the sending. The answer comes after the block as well, so both results
    // can be read from here on.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);

    ASSERT_EQ(desk.reports.size(), 1u);
    const Json &report = desk.reports[0];
    EXPECT_EQ(report.at("user_id"), bob->userId);
    EXPECT_EQ(report.at("reporter_id"), alice->userId);
    EXPECT_EQ(report.at("conversation_id"), chat);
    EXPECT_EQ(report.at("message_id"), aliceMessage(1).id);
    EXPECT_EQ(report.at("reason"), "harassment");
    // The spaces typed around the comment are trimmed from the body.
    EXPECT_EQ(report.at("comment"), "please look");
    ASSERT_EQ(report.at("messages").size(), 3u);
    // The messages keep their order in the chat, so the reported one sits in the middle.
    EXPECT_EQ(report.at("messages").at(1).at("text"), "second");
    EXPECT_TRUE(alice->state->isBlocked(bob->userId));
    // Picks the two posts out of all the requests made. Comparing the whole list also catches one
    // of them being sent twice.
    std::vector<QString> order;
    for (const ServiceRequest &request : service.requests())
        if (request.method == "POST" && (request.path == "/api/reports" || request.path == "/api/blocks"))
            order.push_back(request.path);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("/api/reports"), QStringLiteral("/api/blocks")}));
    EXPECT_EQ(snackText(), englishText("report_sent_blocked", {{QStringLiteral("name"), QStringLiteral("Bob")}}));
}

// Unchecking the box keeps the messages on the device; the ids still go.
TEST_F(ReportPageTest, WithoutTheMessages) {
    open();
    EXPECT_EQ(control("report-include")->accessibleName(),
              englishText("report_attach_recent", {{QStringLiteral("n"), "3"}}));
    control("report-preview-toggle")->click();
    // Each preview line is named after its message id, so the line can be found before and after
    // the box is unchecked.
    const QString line = QStringLiteral("report-message-%1").arg(aliceMessage(0).id);
    EXPECT_EQ(alice->find<QWidget>(line)->graphicsEffect(), nullptr);
    control("report-include")->click();
    // The lines left behind are dimmed.
    const auto *dim = qobject_cast<QGraphicsOpacityEffect *>(alice->find<QWidget>(line)->graphicsEffect());
    ASSERT_NE(dim, nullptr);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.45);
    control("report-reason-spam")->click();
    control("report-send")->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_EQ(desk.reports.size(), 1u);
    // The list is sent empty rather than left out, whereas "message_id" is missing altogether when
    // no single message was reported.
    EXPECT_EQ(desk.reports[0].at("messages"), Json::array());
    EXPECT_EQ(desk.reports[0].at("conversation_id"), chat);
    EXPECT_FALSE(desk.reports[0].contains("message_id"));
    EXPECT_FALSE(alice->state->isBlocked(bob->userId));
    EXPECT_EQ(snackText(), englishText("report_sent"));
}

// A refused report or a failed block keeps the page open with every choice,
// and the send button ready again; a second try goes through.
TEST_F(ReportPageTest, FailuresKeepThePage) {
    open(aliceMessage(2));
    control("report-reason-illegal")->click();
    control<QPlainTextEdit>("report-comment")->setPlainText(QStringLiteral("again"));
    control("report-block")->click();

    // `reportsAfter` is the total filed so far. A refused report leaves 0; when only the block
    // fails the report has already been stored, which leaves 1.
    struct Case {
        const char *why;
        QString path;
        std::size_t reportsAfter;
    };
    const Case cases[] = {
        {"the report is refused", QStringLiteral("/api/reports"), 0},
        {"the block fails after the report", QStringLiteral("/api/blocks"), 1},
    };
    for (const Case &c : cases) {
        // The failure has to be in place before the click. In the second round the report goes
        // through and the block request meets the error.
        service.failNext("POST", c.path, ServiceResponse::json(500, Json{{"error", "internal"}}));
        control("report-send")->click();
        // The button is disabled within the click itself. That is why seeing it enabled again,
        // just below, means that the try has ended.
        EXPECT_FALSE(control("report-send")->isEnabled()) << c.why << ": busy while sending";
        ASSERT_TRUE(waitUntil([&] { return control("report-send")->isEnabled(); })) << c.why;
        EXPECT_FALSE(answer.has_value()) << c.why;
        EXPECT_EQ(desk.reports.size(), c.reportsAfter) << c.why;
        EXPECT_FALSE(snackText().isEmpty()) << c.why;
        EXPECT_TRUE(control("report-reason-illegal")->isChecked()) << c.why;
        EXPECT_TRUE(control("report-block")->isChecked()) << c.why;
        EXPECT_EQ(control<QPlainTextEdit>("report-comment")->toPlainText(), "again") << c.why;
    }
    // No failure is waiting any more, and the choices kept on the page are enough to send without
    // filling in anything again.
    control("report-send")->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_TRUE(alice->state->isBlocked(bob->userId));
}

// Going back sends nothing and answers false; a user already blocked gets no
// block row; a group member reported without a message brings no messages.
TEST_F(ReportPageTest, BackBlockedAndGroupMember) {
    // Blocked before the page opens, so the page is built without its block row.
    runTask(alice->state->blockUser(bob->userId));
    open();
    EXPECT_EQ(control("report-block"), nullptr);
    control("settings-back")->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(desk.reports.empty());
    runTask(alice->state->unblockUser(bob->userId));

    ChatClient &carol = signIn(QStringLiteral("carol"));
    const qint64 group = conversation(QStringLiteral("group"), {alice, bob, &carol}, QStringLiteral("Trio"));
    // The group does hold a message by the time the page opens, so the missing box below comes
    // from the page's choice and not from an empty chat.
    runTask(bob->state->sendText(group, QStringLiteral("hi all")));
    ASSERT_TRUE(waitUntil([&] { return alice->state->messages(group).size() >= 1; }));
    // Clears the false left by the first page; otherwise the wait after the next one would pass at
    // once.
    answer.reset();
    open(std::nullopt, group);
    // Unlike the direct chat, which offers its recent messages, a group offers none until one of
    // them is reported.
    EXPECT_EQ(control("report-include"), nullptr);
    EXPECT_EQ(control<QWidget>("report-attach-warning"), nullptr);
    control("settings-back")->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));

    // A message reported in the group brings its neighbours.
    answer.reset();
    const QList<Message> groupMessages = alice->state->messages(group);
    open(groupMessages.last(), group);
    EXPECT_NE(control("report-include"), nullptr);
    control("settings-back")->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
}
