/*
 * Fills one group conversation through three signed-in clients, then renders Alice's view of it
 * again and again and hands each window to cleanLayout with a picture name. The messages are put
 * in place once, and the rendering loops only read them, so the pictures differ by language,
 * theme, size and background alone. The current theme is shared state, set before each window and
 * list are built. The fixture's window and list are replaced for each picture, and the last pass
 * lays the list over a painted background instead of a plain one.
 */
#include "build_paths.h"
#include "chat_list_clients.h"
#include "layout_check.h"

#include <QDir>
#include <QPainter>

namespace {

// A picture behind the list, as a wallpaper would lie behind it in the conversation screen.
class PictureBehind : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor(0xFF2E7D8C));
        gradient.setColorAt(0.5, QColor(0xFFF2B26B));
        gradient.setColorAt(1, QColor(0xFF6A4C93));
        painter.fillRect(rect(), gradient);
        painter.setPen(Qt::NoPen);
        // An alpha of 90 out of 255 lets the gradient show through the circles, so the background
        // has both soft and sharp changes.
        painter.setBrush(QColor(255, 255, 255, 90));
        // The circles are placed by arithmetic, so each run paints the same picture. At 420 by
        // 820, i = 4 gives the centre (548 % 420, 844 % 820) = (128, 24) and the radius 64. Width
        // and height must not be zero, as they are divisors here.
        for (int i = 0; i < 12; ++i)
            painter.drawEllipse(QPointF((i * 137) % width(), (i * 211) % height()), 40 + i * 6, 40 + i * 6);
    }
};

// Replaces the theme for the whole process. Call it before building a window, because the window's
// palette is read from Theme::current() at that moment.
void useTheme(bool dark) {
    toolkit::Theme::setCurrent(
        toolkit::Theme(toolkit::ColorScheme::fromSeed(0xFF3F51B5, dark, toolkit::SchemeVariant::TonalSpot), true));
}

// The list of a group and of a direct conversation with every kind of row, in the four languages, light and
// dark, narrow and wide, saved under "screenshots/chat_list/" for review.
TEST_F(ChatListClients, ScreenshotsInEachLanguageBrightnessAndWidth) {
    // The service stamps sent messages with the real time: the days shown follow it.
    clock.advance(std::chrono::milliseconds(clock.now().msecsTo(QDateTime::currentDateTimeUtc())));
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    Client &carol = signIn(QStringLiteral("carol"));
    const qint64 group = conversation({&alice, &bob, &carol});
    const QDateTime today = clock.now().toLocalTime();
    // Two days back, so the list spans more than one day.
    const QDateTime before = today.addDays(-2);
    QString longText;
    // Forty sentences of about 73 characters give some 2,900 characters, far more than a narrow
    // bubble shows in a few lines.
    for (int i = 1; i <= 40; ++i)
        longText += QStringLiteral("Ligne %1 du programme de la régate, avec les horaires et les équipages. ").arg(i);
    const QList<qint64> first =
        seedTexts(alice, group, bob.userId, {QStringLiteral("Salut ! On se retrouve au port demain ? 🌊⛵")}, before);
    const QList<qint64> long1 = seedTexts(alice, group, carol.userId, {longText}, before.addSecs(120));
    // A system row is an ordinary seeded message whose text is JSON and whose extra fields set the
    // kind and a null client_id. The raw string keeps the JSON quotes readable.
    seedTexts(alice, group, bob.userId, {QStringLiteral(R"({"event":"title_changed","title":"Équipe Voile"})")},
              before.addSecs(300), Json{{"client_id", nullptr}, {"kind", "system"}});
    // The id is kept because both reactions below, and the final wait, look this message up again.
    const QList<qint64> link = seedTexts(
        alice, group, bob.userId, {QStringLiteral("Programme : https://example.org/regate — départ à 10 h")},
        today.addSecs(-3600));
    seedTexts(alice, group, carol.userId, {QStringLiteral("مرحبا بالجميع، أراكم غداً في الميناء")}, today.addSecs(-3000));
    seedTexts(alice, group, bob.userId, {QStringLiteral("😀👍")}, today.addSecs(-2400));
    // The reply refers to the long text by the id that seeding returned, so that message has to be
    // seeded first.
    seedTexts(alice, group, bob.userId, {QStringLiteral("Bien reçu, je prends les gilets.")}, today.addSecs(-1800),
              Json{{"reply_to_id", long1.first()}});
    seedTexts(alice, group, carol.userId, {QStringLiteral("Météo de demain : vent 12 nœuds")}, today.addSecs(-1500),
              Json{{"forwarded", true}});
    // Bob looks the message up in his own state, so he has to sync before findMessage can return
    // it.
    runTask(bob.state->sync());
    const std::optional<Message> reacted = bob.state->findMessage(group, link.first());
    ASSERT_TRUE(reacted.has_value());
    runTask(bob.state->toggleReaction(*reacted, QStringLiteral("👍")));
    runTask(carol.state->sync());
    // Carol picks the same emoji as Bob, which gives one reaction from two members.
    runTask(carol.state->toggleReaction(*carol.state->findMessage(group, link.first()), QStringLiteral("👍")));
    runTask(alice.state->sendText(group, QStringLiteral("J'arrive vers 10 h avec le café ☕")));
    // Both readers sync after Alice's send and only then mark the conversation as read, so her
    // message is among what they have read.
    runTask(bob.state->sync());
    runTask(carol.state->sync());
    runTask(bob.state->markRead(group));
    runTask(carol.state->markRead(group));
    // The failure is armed right before the send it is meant for. Armed any earlier, it would hit
    // Alice's previous message, which goes to the same path.
    service.failNext("POST", QStringLiteral("/api/conversations/%1/messages").arg(group),
                     ServiceResponse::error(500, QStringLiteral("internal")));
    try {
        runTask(alice.state->sendText(group, QStringLiteral("Et je n'oublie pas les croissants")));
    } catch (const ApiException &) {
        // The send fails; the message stays as a failed one.
    }
    // The pictures are drawn from Alice's state, so both things must have reached it first: the
    // failed message as the last one, and a reaction on the link message.
    ASSERT_TRUE(waitUntil([&] {
        const QList<Message> all = alice.state->messages(group);
        const std::optional<Message> linked = alice.state->findMessage(group, link.first());
        return !all.isEmpty() && all.last().sendState == SendState::failed && linked && !linked->reactions.isEmpty();
    }));
    Q_UNUSED(first);

    const QString folder = screenshotFolder(QStringLiteral("chat_list"));
    QDir().mkpath(folder);
    // Four languages, two brightnesses and two widths give 16 pictures, with names such as
    // group_fr_dark_wide.png.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("it")}) {
        for (const bool dark : {false, true}) {
            useTheme(dark);
            for (const bool wide : {false, true}) {
                const QSize size = wide ? QSize(1200, 800) : QSize(420, 820);
                // Assigning the new window destroys the previous one together with its child list,
                // so the list pointer is stale until it is set again below.
                window = std::make_unique<QWidget>();
                // Child widgets inherit the locale, so setting it before the list is created lets
                // the list start in the right language.
                window->setLocale(QLocale(language));
                window->setPalette(toolkit::Theme::current().palette());
                window->setAutoFillBackground(true);
                window->resize(size);
                list = new MessageListView(*alice.state, group, window.get());
                list->setGeometry(QRect(QPoint(), size));
                window->show();
                QCoreApplication::processEvents();
                const QString name = QStringLiteral("%1/group_%2_%3_%4.png")
                                         .arg(folder, language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                              wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                // EXPECT rather than ASSERT: a bad layout in one picture is reported and the
                // remaining ones are still made.
                EXPECT_TRUE(cleanLayout(window.get(), name));
            }
        }
    }
    // Over a picture, where the bubbles' glass shows, scrolled up to the oldest message.
    for (const bool dark : {false, true}) {
        useTheme(dark);
        window = std::make_unique<QWidget>();
        window->setLocale(QLocale(QStringLiteral("en")));
        window->resize(420, 820);
        // The list becomes a child of the picture, not of the window, so it is painted on top of
        // it.
        auto *behind = new PictureBehind(window.get());
        behind->setGeometry(window->rect());
        list = new MessageListView(*alice.state, group, behind);
        list->setGeometry(behind->rect());
        window->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        scrollUp(list->viewport()->height());
        EXPECT_TRUE(cleanLayout(window.get(), QStringLiteral("%1/glass_en_%2.png").arg(folder, dark ? QStringLiteral("dark")
                                                                                          : QStringLiteral("light"))));
    }
}

} // namespace
