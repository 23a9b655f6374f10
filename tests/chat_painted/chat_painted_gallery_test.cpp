// Paints the conversation pieces in every language, both themes and both window widths into
// screenshots/chat_painted for review.
#include "build_paths.h"
#include "chat_painted_fixtures.h"
#include "screens/chat/painted/alert_message_card.h"
#include "screens/chat/painted/chat_chips.h"
#include "screens/chat/painted/event_view.h"
#include "screens/chat/painted/expandable_text.h"
#include "screens/chat/painted/reactions_pill.h"
#include "screens/chat/painted/sending_bar.h"
#include "screens/chat/painted/status_ticks.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <memory>

using namespace chat_pieces_test;

namespace {

using toolkit::ColorRole;

// One language's texts for the pictures. samples() fills it in the order of these fields, so a new
// field has to go into both places.
struct Samples {
    QString greeting;
    QString longText;
    QString link;
    QString query;
};

Samples samples(const QString &language) {
    QString paragraph;
    if (language == u"fr")
        paragraph = QStringLiteral("Voici un très long message écrit pour voir comment le texte se coupe, avec des accents : "
                                   "crème brûlée, château, garçon. ");
    else if (language == u"de")
        paragraph = QStringLiteral("Dies ist eine sehr lange Nachricht, damit man sieht, wie der Text gekürzt wird: "
                                   "Straßenbahnhaltestelle, Größe, Übermorgen. ");
    else if (language == u"it")
        paragraph = QStringLiteral("Questo è un messaggio molto lungo per vedere come il testo viene tagliato: "
                                   "perché, città, caffè. ");
    else
        paragraph = QStringLiteral("This is a very long message written to see where the text is cut, with "
                                   "accents: café, naïve, résumé. ");
    // Twelve copies push the text over the 1000 units up to which a message stays whole: the
    // English paragraph has 101 units, which gives 1212, so each language shows a cut text.
    QString longText;
    for (int i = 0; i < 12; ++i)
        longText += paragraph;
    const QString greeting = language == u"fr"   ? QStringLiteral("Salut ! On se voit demain ? 🎉😀")
                             : language == u"de" ? QStringLiteral("Hallo! Sehen wir uns morgen? 🎉😀")
                             : language == u"it" ? QStringLiteral("Ciao! Ci vediamo domani? 🎉😀")
                                                 : QStringLiteral("Hi! See you tomorrow? 🎉😀");
    const QString link = QStringLiteral("https://velmora.app/help/encryption · www.example.org · ftp://not.a.link");
    // Each query leaves out the accent or the ß that the paragraph has (creme for crème, strasse
    // for Straße), so a mark shows in the picture only where the search folds letters.
    const QString query = language == u"fr"   ? QStringLiteral("creme")
                          : language == u"de" ? QStringLiteral("strasse")
                          : language == u"it" ? QStringLiteral("citta")
                                              : QStringLiteral("cafe");
    return {greeting, longText, link, query};
}

// One painted row: a piece, placed across the row or in a simple stand-in bubble at one side.
struct Row {
    std::unique_ptr<ChatRowPiece> piece;
    enum Place { across, mine, theirs } place = across;
};

// Stacks rows from top to bottom and paints them into one image. Rows are added first; paint()
// then measures each one to size the image and measures it again while drawing, so measure() must
// give the same height both times or rows would overlap or run off the end. paint() takes nothing
// out of the list and can be called again with another ratio.
class Gallery {
public:
    Gallery(const ChatPieceContext &context, int width) : _context(context), _width(width) {}

    void add(std::unique_ptr<ChatRowPiece> piece, Row::Place place = Row::across) {
        _rows.push_back({std::move(piece), place});
    }

    QImage paint(qreal ratio = 1) {
        // A window from 700 up allows bubbles 520 wide; a narrower one gives them four fifths of
        // its width, 336 for 420.
        const int bubbleMax = _width >= 700 ? 520 : static_cast<int>(_width * 0.8);
        int height = 8;
        for (Row &row : _rows)
            height += measure(row, bubbleMax) + 4;
        // The image holds ratio times as many pixels each way, while the device pixel ratio keeps
        // the coordinates below in logical units: width 420 at ratio 2 gives 840 pixels and the
        // same layout.
        QImage image(QSize(_width, height) * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(_context.theme.color(ColorRole::surface));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        int y = 8;
        for (Row &row : _rows) {
            const int rowHeight = measure(row, bubbleMax);
            if (row.place == Row::across) {
                row.piece->paint(painter, QRect(0, y, _width, rowHeight));
            } else {
                const int content = contentWidth(row, bubbleMax);
                // The bubble is the content plus 10 on each side and stays 18 away from its edge
                // of the window. With a width of 420 and a content of 100, my bubble runs from 282
                // to 402.
                const int left = row.place == Row::mine ? _width - 18 - content - 20 : 18;
                QPainterPath bubble;
                bubble.addRoundedRect(QRectF(left, y, content + 20, rowHeight), 16, 16);
                painter.fillPath(bubble, bubbleFill(row.place == Row::mine));
                // Takes off the 12 that measure() added, 6 above and 6 below, so the piece gets
                // the height it asked for.
                const QRect inside(left + 10, y + 6, content, rowHeight - 12);
                row.piece->paint(painter, inside);
                // The text piece only keeps room for the time and ticks. Its footer box counts
                // from the piece's own corner, so it is moved to where the piece was drawn.
                if (auto *text = dynamic_cast<ExpandableText *>(row.piece.get()))
                    paintFooter(painter, text->footerRect().translated(inside.topLeft()), row.place == Row::mine);
            }
            y += rowHeight + 4;
        }
        return image;
    }

private:
    // Roughly the glass bubble's colours, which the bubble itself paints in the app.
    QColor bubbleFill(bool mine) const {
        const toolkit::Theme &theme = _context.theme;
        const QColor primary = theme.color(ColorRole::primary);
        // Mixes two colours channel by channel: amount 0 keeps the first, 1 gives the second. A
        // channel of 0.5 moved 0.72 towards white becomes 0.5 + 0.5 * 0.72 = 0.86.
        const auto blend = [](QColor from, QColor to, qreal amount) {
            return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * amount,
                                    from.greenF() + (to.greenF() - from.greenF()) * amount,
                                    from.blueF() + (to.blueF() - from.blueF()) * amount);
        };
        if (theme.dark())
            return mine ? blend(primary, Qt::black, 0.35) : QColor::fromRgba(0xFF1C2433);
        return mine ? blend(primary, Qt::white, 0.72) : QColor(Qt::white);
    }

    void paintFooter(QPainter &painter, const QRect &box, bool mine) const {
        QColor color = _context.theme.dark() ? QColor(Qt::white) : _context.theme.color(ColorRole::onSurface);
        color.setAlphaF(0.7f);
        painter.setPen(color);
        painter.setFont(_context.theme.font(toolkit::TextStyle::labelSmall));
        // My messages have ticks after the time. The time ends 20 before the right edge and the
        // ticks take the last 15, which leaves a gap of about 5.
        const QRect time = mine ? box.adjusted(0, 0, -20, 0) : box;
        painter.drawText(time, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("09:41"));
        if (mine)
            paintTicks(painter, QRectF(box.right() - 15, box.top(), 15, 15), TickState::read, color);
    }

    // Width of the content inside a bubble, without the padding of 10 on each side. A text is
    // first laid out at the greatest width allowed and then asked for its natural width, so a
    // short message can get a narrow bubble. Other pieces take the sending bar's fixed width.
    int contentWidth(Row &row, int bubbleMax) {
        auto *text = dynamic_cast<ExpandableText *>(row.piece.get());
        const int most = bubbleMax - 20;
        if (!text)
            return std::min(most, SendingBar::width);
        text->heightForWidth(most);
        return text->naturalWidth();
    }

    int measure(Row &row, int bubbleMax) {
        if (row.place == Row::across)
            return row.piece->heightForWidth(_width);
        return row.piece->heightForWidth(contentWidth(row, bubbleMax)) + 12;
    }

    // A reference, so the context must outlive the gallery; the test declares it first in the same
    // loop pass.
    const ChatPieceContext &_context;
    int _width;
    std::vector<Row> _rows;
};

// Links in my bubble have the colour of the text, as the bubble's fill is itself mixed from the
// primary colour that links have elsewhere. The 64 by 16 size is the room kept for the footer that
// paintFooter() fills.
MessageTextStyle textStyle(const ChatPieceContext &context, bool mine) {
    QFont font = context.theme.font(toolkit::TextStyle::bodyMedium);
    font.setPixelSize(15);
    const QColor text = context.theme.dark() ? QColor(Qt::white) : context.theme.color(ColorRole::onSurface);
    return {font, text, mine ? text : context.theme.color(ColorRole::primary), QSize(64, 16)};
}

}  // namespace

TEST(ChatPiecesGallery, EveryPieceInEveryLanguageAndTheme) {
    // QImage::save() does not create folders, so without this the first save would fail where the
    // folder does not exist yet.
    QDir().mkpath(screenshotFolder(QStringLiteral("chat_painted")));
    // A fixed moment instead of the clock, so the day chips get the same dates on whatever day the
    // test runs.
    const QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(12, 0));
    // Four languages, two themes and two widths give 16 pictures; English at 420 adds a
    // double-density one per theme, 18 in all.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("it")}) {
        for (const bool dark : {false, true}) {
            for (const int width : {420, 1200}) {
                const ChatPieceContext ctx = context(language, dark);
                const Samples text = samples(language);
                const Conversation group = conversation();
                const Conversation system = conversation(QStringLiteral("system"));
                Gallery gallery(ctx, width);
                gallery.add(std::make_unique<DayChip>(now.addDays(-1), ctx, false, now));
                gallery.add(makeEventPiece(serviceMessage(QStringLiteral("system"),
                                                          QStringLiteral(R"({"event":"group_created","title":"Week-end 🏔️"})")),
                                           group, ctx));
                // 3725 seconds is 1 hour, 2 minutes and 5 seconds, a duration that has all three
                // parts.
                gallery.add(makeEventPiece(serviceMessage(QStringLiteral("system"),
                                                          QStringLiteral(R"({"event":"call","outcome":"completed","video":true,"duration_seconds":3725})"),
                                                          me),
                                           group, ctx));
                gallery.add(std::make_unique<KeyChangeChip>(alice, QStringLiteral("Alice Martin-Dubois"), ctx));
                // The alert has only English and French texts, so the German and Italian pictures
                // show what the card does without a text in its language.
                gallery.add(makeEventPiece(
                    serviceMessage(QStringLiteral("alert"),
                                   alertJson(QStringLiteral("alert"), QStringLiteral("outage"),
                                             QStringLiteral("Delays in message delivery"),
                                             QStringLiteral("Some messages may arrive late. We are on it.\nhttps://status.velmora.app")),
                                   std::nullopt),
                    system, ctx));
                gallery.add(std::make_unique<DayChip>(now, ctx, true, now));
                gallery.add(std::make_unique<ExpandableText>(1, text.greeting, textStyle(ctx, false), ctx.locale), Row::theirs);
                gallery.add(std::make_unique<ExpandableText>(2, text.link, textStyle(ctx, true), ctx.locale), Row::mine);
                gallery.add(std::make_unique<ExpandableText>(3, QStringLiteral("שלום! מה שלומך היום? 🙂"),
                                                             textStyle(ctx, false), ctx.locale),
                            Row::theirs);
                gallery.add(std::make_unique<ExpandableText>(4, QStringLiteral("مرحبا بالعالم، كيف حالك؟"),
                                                             textStyle(ctx, false), ctx.locale),
                            Row::theirs);
                gallery.add(std::make_unique<ExpandableText>(5, text.longText, textStyle(ctx, false), ctx.locale),
                            Row::theirs);
                // The query and the expansion are set before the move, since found is empty
                // afterwards.
                auto found = std::make_unique<ExpandableText>(6, text.longText, textStyle(ctx, true), ctx.locale);
                found->setSearchQuery(text.query);
                found->setExpanded(true);
                gallery.add(std::move(found), Row::mine);
                gallery.add(std::make_unique<SendingBar>(0.999, false, textStyle(ctx, true).color, ctx.locale), Row::mine);
                gallery.add(std::make_unique<SendingBar>(0.3, true, textStyle(ctx, true).color, ctx.locale), Row::mine);
                gallery.add(std::make_unique<ReactionsPill>(
                    QList<Reaction>{{QStringLiteral("👍"), {1, 2, 3}}, {QStringLiteral("❤️"), {2}},
                                    {QStringLiteral("😂"), {3, 4}}, {QStringLiteral("🎉"), {5}}},
                    ctx.theme, ctx.locale));
                for (const TickState state :
                     {TickState::failed, TickState::pending, TickState::sent, TickState::delivered, TickState::read})
                    gallery.add(std::make_unique<StatusTicks>(state, textStyle(ctx, true).color, ctx.locale, 18));

                const QString file = (screenshotFolder(QStringLiteral("chat_painted")) + QStringLiteral("/pieces_%1_%2_%3.png"))
                                         .arg(language, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                         .arg(width);
                ASSERT_TRUE(gallery.paint().save(file)) << file.toStdString();
                if (language == u"en" && width == 420) {  // a high-density screen
                    ASSERT_TRUE(gallery.paint(2).save(QString(file).replace(QStringLiteral(".png"), QStringLiteral("_2x.png"))));
                }
            }
        }
    }
}
