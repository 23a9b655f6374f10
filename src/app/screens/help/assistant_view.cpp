/*
 * Draws the conversation with the help assistant and passes what the user types or taps to the
 * shared AppState. The state's changed signal leads to rebuild, which swaps the body between the
 * chat and the notice of unavailability, redraws the list when the turns or the permission differ
 * from those shown, and updates the input row. In the other direction, send hands a question to
 * askAssistant, answerLocally adds a finished turn made from a help article, and the rating
 * buttons call rateAssistant. The app bar has to exist before the first rebuild, because rebuild
 * sets the state of its clear button.
 */
#include "screens/help/assistant_view.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/help/assistant_parts.h"
#include "screens/help/contact_team_page.h"
#include "screens/help/help_link_tile.h"
#include "screens/help/help_links.h"
#include "screens/help/help_open.h"
#include "screens/help/help_text.h"
#include "state/app_state.h"
#include "state/assistant_turn.h"
#include "state/secret_guard.h"
#include "toolkit/icons.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/bar_icon_button.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/settings_colors.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcAssistantView, "velmora.screens.help")

namespace {

// Counted in QString units (UTF-16), so a character outside the basic plane uses two of the 500.
// The limit applies both to a draft put into the field and to typing.
constexpr int kMaxQuestion = 500;

// The layout takes over the children as their parent. The returned box itself has no parent until
// the caller places it in a bubble or a layout.
QWidget *column(const QList<QWidget *> &children, int spacing = 6) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *child : children)
        layout->addWidget(child);
    return box;
}

// The code "secret" is the one send sets itself; "assistant_secret" is treated alike. A turn
// without an error compares unequal to both, so it is not refused.
bool refused(const AssistantTurn &turn) { return turn.error == u"secret" || turn.error == u"assistant_secret"; }

}  // namespace

// Article ids in the order hello shows them. An id without a matching article gets no tile.
const QStringList AssistantView::kSuggestions{QStringLiteral("password"), QStringLiteral("lock_chat"),
                                              QStringLiteral("private_notifications"), QStringLiteral("new_device")};

QString assistantErrorText(const QString &language, const QString &code) {
    // The key is probed before it is translated: the code "secret" asks for "err_secret", and a
    // code without such an entry falls through to the general text below.
    if (l10n::Translator::shared().find(language, QStringLiteral("err_") + code))
        return l10n::trLang(language, QStringLiteral("err_") + code);
    return l10n::trLang(language, QStringLiteral("err_assistant_unavailable"));
}

AssistantView::AssistantView(AppState &state, toolkit::Router *router, bool back, QWidget *parent)
    : QWidget(parent), _state(state), _router(router) {
    setObjectName(QStringLiteral("assistant-view"));
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, settingsBackground(Theme::current().scheme()));
    setPalette(colors);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar(back));
    // Articles that cannot be read do not stop the view: the failure is logged, and hello then
    // shows its greeting without the tiles whose articles are missing.
    try {
        _articles = HelpArticle::all();
    } catch (const std::exception &error) {
        qCWarning(lcAssistantView) << "help articles:" << error.what();
    }
    // Connected after appBar has set _clear, and followed by a direct call, since the signal
    // reports later changes only and the body does not exist yet.
    connect(&state, &AppState::changed, this, &AssistantView::rebuild);
    rebuild();
    // Opening the chat ends the tip of the conversation list.
    QTimer::singleShot(0, this, [this] {
        // This runs from the event loop once the constructor is done, so _available already holds
        // what rebuild found. While the assistant is unavailable the tip is kept. With this view
        // as the timer's context, the call is dropped if the view is destroyed first.
        if (_available)
            _state.endAssistantTip();
    });
}

QString AssistantView::text(const QString &key) const { return l10n::trLang(_state.locale(), key); }

QWidget *AssistantView::appBar(bool back) {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("assistant-bar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(back ? 4 : 16, 8, 8, 8);
    row->setSpacing(8);
    if (back) {
        QToolButton *arrow = makeBackArrow(text(QStringLiteral("back")));
        arrow->setObjectName(QStringLiteral("assistant-back"));
        connect(arrow, &QToolButton::clicked, this, [this] {
            // Going to "/" may remove this view together with the arrow, so the call is queued and
            // the click finishes first. The router is held by a QPointer and checked again on
            // delivery, as it can disappear in between.
            if (QPointer<toolkit::Router> router = _router)
                QMetaObject::invokeMethod(router, [router] { if (router) router->go(QStringLiteral("/")); },
                                          Qt::QueuedConnection);
        });
        row->addWidget(arrow);
    }
    auto *name = new TapArea;
    name->setObjectName(QStringLiteral("assistant-name"));
    name->setAccessibleName(text(QStringLiteral("assistant")));
    auto *nameRow = new QHBoxLayout(name);
    nameRow->setContentsMargins(4, 2, 8, 2);
    nameRow->setSpacing(10);
    nameRow->addWidget(new AssistantAvatar(36, false));
    QLabel *title = plainTextLabel(text(QStringLiteral("assistant")), TextStyle::titleLarge, ColorRole::onSurface);
    title->setWordWrap(false);
    nameRow->addWidget(title, 1);
    connect(name, &QAbstractButton::clicked, this, [this] {
        runDetached(pushHelpPage(this, new AssistantInfoPage(_state)), lcAssistantView(), "assistant info: ");
    });
    row->addWidget(name, 1);
    QToolButton *help = barIconButton(QStringLiteral("help_outline"), text(QStringLiteral("help")),
                                           QStringLiteral("assistant-help"));
    connect(help, &QToolButton::clicked, this,
            [this] { runDetached(openHelp(this, _state), lcAssistantView(), "help: "); });
    row->addWidget(help);
    _clear = barIconButton(QStringLiteral("delete_outline"), text(QStringLiteral("assistant_clear")),
                                QStringLiteral("assistant-clear"));
    connect(_clear, &QToolButton::clicked, this, &AssistantView::clear);
    row->addWidget(_clear);
    return bar;
}

// The coroutine takes the view and the state as parameters rather than captures: parameters are
// kept in its frame, while captures would go with the temporary lambda as soon as it first waits.
// The view can be closed while the dialog is open, hence the QPointer and its check before
// clearing.
void AssistantView::clear() {
    runDetached([](QPointer<AssistantView> view, AppState &state) -> QCoro::Task<> {
        const bool confirmed =
            co_await confirmDialog(view, l10n::trLang(state.locale(), QStringLiteral("assistant_clear_confirm")),
                                   l10n::trLang(state.locale(), QStringLiteral("assistant_clear")), true);
        if (confirmed && view)
            state.clearAssistant();
    }(this, _state), lcAssistantView(), "assistant clear: ");
}

// Text is not scaled here: the view's height alone decides.
bool AssistantView::tall() const { return height() >= 480; }

// Runs on each change of the state, so it keeps as much as it can. The body is replaced only when
// availability flips, which lets typed text and the scroll position outlast other changes; the
// turns are redrawn only when they differ from _shown; the input row is refreshed each time the
// chat is up.
void AssistantView::rebuild() {
    _clear->setVisible(!_state.assistantTurns().isEmpty());
    _clear->setEnabled(!_state.assistantBusy());
    const bool available = _state.assistantAvailable();
    if (!_body || available != _available) {
        _available = available;
        // Deleting the body deletes the field, the list and the button inside it. The members that
        // point at them are cleared at once, because refreshInput, rebuildTurns and send test for
        // null to learn whether there is a chat.
        delete _body;
        _body = nullptr;
        // An empty _shown differs from any pair, so a newly made chat gets its turns drawn below
        // even if the conversation did not change.
        _shown.reset();
        _field = nullptr;
        _scroll = nullptr;
        _turns = nullptr;
        _fixedConsent = nullptr;
        _send = nullptr;
        _body = available ? chat() : unavailable();
        layout()->addWidget(_body);
    }
    if (_available) {
        // The permission is part of the comparison because the consent notice is drawn along with
        // the turns: allowing the assistant must remove it although no turn was added.
        const std::pair<QList<AssistantTurn>, bool> shown{_state.assistantTurns(), _state.assistantAllowed()};
        if (shown != _shown)
            rebuildTurns();
        refreshInput();
    }
}

QWidget *AssistantView::unavailable() {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("assistant-unavailable"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(plainTextLabel(text(QStringLiteral("err_assistant_unavailable")), TextStyle::bodyLarge,
                                     ColorRole::onSurfaceVariant));
    layout->addWidget(new HelpLinkTile(_state, QStringLiteral("help")));
    layout->addWidget(new HelpLinkTile(_state, QStringLiteral("team")));
    layout->addStretch(1);
    return body;
}

// Builds the frame of the chat and sets _scroll, _turns, _fixedConsent, _field and _send. List and
// consent box stay empty here; rebuild then calls rebuildTurns and refreshInput to fill them, so
// this is of use only as a step of rebuild.
QWidget *AssistantView::chat() {
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("assistant-list"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    _turns = new QVBoxLayout(content);
    _turns->setContentsMargins(0, 12, 0, 12);
    _turns->setSpacing(8);
    _scroll->setWidget(content);
    // Anchored at the bottom: a list that grows shows its end.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, _scroll,
            [bar = _scroll->verticalScrollBar()](int, int max) { bar->setValue(max); });
    layout->addWidget(_scroll, 1);
    _fixedConsent = new QWidget;
    new QVBoxLayout(_fixedConsent);
    _fixedConsent->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_fixedConsent);

    auto *input = new QWidget;
    input->setObjectName(QStringLiteral("assistant-input"));
    auto *row = new QHBoxLayout(input);
    row->setContentsMargins(12, 8, 12, 12);
    row->setSpacing(8);
    _field = new QPlainTextEdit;
    _field->setObjectName(QStringLiteral("assistant-field"));
    _field->setTabChangesFocus(true);
    _field->setFont(Theme::current().font(TextStyle::bodyLarge));
    // The field grows from one to five lines plus 18 pixels: with a line spacing of 20 it is
    // between 38 and 118 pixels high, and longer text scrolls inside it.
    const int line = _field->fontMetrics().lineSpacing();
    _field->setMinimumHeight(line + 18);
    _field->setMaximumHeight(5 * line + 18);
    _field->setFixedHeight(line + 18);
    _field->installEventFilter(this);
    // The handler below is not connected yet and cannot shorten the draft, so the limit is applied
    // here.
    if (const std::optional<QString> draft = _state.takeAssistantDraft())
        _field->setPlainText(draft->left(kMaxQuestion));
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        QString typed = _field->toPlainText();
        if (typed.size() > kMaxQuestion) {
            // setPlainText would emit textChanged again and run this handler inside itself. The
            // signals are blocked for the replacement, and the height and the button are updated
            // once below.
            const QSignalBlocker blocker(_field);
            typed.truncate(kMaxQuestion);
            _field->setPlainText(typed);
            // setPlainText puts the cursor at the start; without this move the user would go on
            // typing before the text.
            _field->moveCursor(QTextCursor::End);
        }
        // The document of a QPlainTextEdit gives its height in lines, wrapped ones included, not
        // in pixels. Three lines at a spacing of 20 make 3 * 20 + 18 = 78 pixels; seven lines are
        // held at five, which is 118.
        const int lines = std::clamp(int(_field->document()->size().height()), 1, 5);
        _field->setFixedHeight(lines * _field->fontMetrics().lineSpacing() + 18);
        refreshInput();
    });
    row->addWidget(_field, 1);
    _send = new KitButton(QString(), KitButton::Style::filled);
    _send->setObjectName(QStringLiteral("assistant-send"));
    _send->setLeadingIcon(QStringLiteral("send"));
    _send->setToolTip(text(QStringLiteral("send")));
    _send->setAccessibleName(text(QStringLiteral("send")));
    connect(_send, &QAbstractButton::clicked, this, &AssistantView::send);
    row->addWidget(_send, 0, Qt::AlignBottom);
    layout->addWidget(input);
    return body;
}

// Brings the input row in line with the state. Being offline locks the field and changes its hint,
// while a pending answer or an open consent request blocks only the button, so the next question
// can already be typed. Text made of blanks alone does not enable it.
void AssistantView::refreshInput() {
    if (!_field)
        return;
    const bool online = _state.assistantOnline();
    const QString hint = text(online ? QStringLiteral("assistant_hint") : QStringLiteral("assistant_away"));
    _field->setPlaceholderText(hint);
    _field->setAccessibleName(hint);
    _field->setEnabled(online);
    _send->setEnabled(online && !_state.assistantBusy() && !_consenting && !_field->toPlainText().trimmed().isEmpty());
}

void AssistantView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only crossing the height limit redraws the list, since that is when the consent notice
    // changes its place. Going from 500 to 490 does nothing; going from 490 to 470 rebuilds.
    if (_available && tall() != _wasTall)
        rebuildTurns();
}

QWidget *AssistantView::consentNotice() {
    return assistantConsentNotice(locale(), [this] {
        runDetached(openHelpArticle(this, _state, QStringLiteral("assistant")), lcAssistantView(), "assistant article: ");
    });
}

QWidget *AssistantView::hello() {
    QList<QWidget *> lines{plainTextLabel(text(QStringLiteral("assistant_hello")), TextStyle::bodyLarge, ColorRole::onSurface)};
    // The outer loop runs over the suggestions, so the tiles follow that list and not the order of
    // the articles. Each click handler keeps its own copy of the article.
    for (const QString &id : kSuggestions) {
        for (const HelpArticle &article : _articles) {
            if (article.id != id)
                continue;
            auto *tile = new KitButton(article.title(_state.locale()), KitButton::Style::outlined);
            tile->setObjectName(QStringLiteral("assistant-suggest-") + id);
            tile->setTrailingIcon(QStringLiteral("chevron_right"));
            connect(tile, &QAbstractButton::clicked, this, [this, article] { answerLocally(article); });
            lines.append(tile);
        }
    }
    return new AssistantBubble(false, column(lines));
}

void AssistantView::rebuildTurns() {
    if (!_turns)
        return;
    // Set before turnWidgets runs, which reads _wasTall to decide whether the consent notice
    // belongs in the list. The same value decides about the fixed box below, so the notice appears
    // in exactly one of the two places.
    _wasTall = tall();
    _shown = std::make_pair(_state.assistantTurns(), _state.assistantAllowed());
    while (QLayoutItem *item = _turns->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // A rebuild can start from a click on a widget in this very list. deleteLater keeps
            // that widget alive until control is back in the event loop; hiding and detaching it
            // removes it from view at once.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // Deleting a layout item leaves its widget alone, which is why the two are released
        // separately. The stretch at the end is an item without a widget.
        delete item;
    }
    for (QWidget *child : turnWidgets())
        _turns->addWidget(child);
    _turns->addStretch(1);
    QLayoutItem *old = _fixedConsent->layout()->takeAt(0);
    if (old) {
        if (QWidget *widget = old->widget())
            widget->deleteLater();
        delete old;
    }
    // In a tall view the notice stands between the list and the input row and does not scroll. In
    // a low one it would take too much of the height, so turnWidgets appends it to the list
    // instead.
    if (!_state.assistantAllowed() && _wasTall)
        _fixedConsent->layout()->addWidget(consentNotice());
}

QList<QWidget *> AssistantView::turnWidgets() {
    QList<QWidget *> children;
    auto *note = plainTextLabel(text(QStringLiteral("assistant_note")), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    note->setObjectName(QStringLiteral("assistant-note"));
    note->setAlignment(Qt::AlignCenter);
    note->setMaximumWidth(520);
    note->setContentsMargins(12, 8, 12, 8);
    note->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; }")
                            .arg(Theme::current().color(ColorRole::surfaceContainerHigh).name()));
    auto *noteRow = new QWidget;
    auto *noteLine = new QHBoxLayout(noteRow);
    noteLine->setContentsMargins(16, 0, 16, 4);
    noteLine->addWidget(note, 0, Qt::AlignHCenter);
    children.append(noteRow);
    // The index given to turnView is the turn's position in the state's list, and the rating
    // buttons later pass it to rateAssistant. It has to match that list, so no turn may be skipped
    // or reordered here.
    const QList<AssistantTurn> &turns = _state.assistantTurns();
    if (turns.isEmpty())
        children.append(hello());
    for (int i = 0; i < turns.size(); ++i)
        children.append(turnView(i, turns[i]));
    if (!_state.assistantAllowed() && !_wasTall)
        children.append(consentNotice());
    return children;
}

QWidget *AssistantView::turnView(int index, const AssistantTurn &turn) {
    // A refused turn shows the warning card alone, without question, answer or rating.
    if (refused(turn)) {
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("assistant-secret"));
        card->setAttribute(Qt::WA_StyledBackground);
        // The selector by object name keeps the background and the rounded corners on the card; a
        // rule without it would also reach the labels inside.
        card->setStyleSheet(QStringLiteral("#assistant-secret { background: %1; border-radius: 16px; }")
                                .arg(Theme::current().color(ColorRole::errorContainer).name()));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        auto *shield = new QLabel;
        shield->setPixmap(toolkit::icon(QStringLiteral("gpp_maybe"), Theme::current().color(ColorRole::onErrorContainer), 24)
                              .pixmap(24, 24));
        row->addWidget(shield, 0, Qt::AlignTop);
        row->addWidget(column({plainTextLabel(text(QStringLiteral("assistant_secret_title")), TextStyle::titleMedium,
                                              ColorRole::onErrorContainer),
                               plainTextLabel(text(QStringLiteral("assistant_secret")), TextStyle::bodyMedium,
                                              ColorRole::onErrorContainer)}),
                       1);
        auto *outer = new QWidget;
        auto *margins = new QVBoxLayout(outer);
        margins->setContentsMargins(12, 2, 12, 2);
        margins->addWidget(card);
        return outer;
    }
    QList<QWidget *> parts;
    if (!turn.question.isEmpty()) {
        QLabel *question = plainTextLabel(turn.question, TextStyle::bodyLarge, ColorRole::onPrimaryContainer);
        question->setTextInteractionFlags(Qt::TextSelectableByMouse);
        parts.append(new AssistantBubble(true, question));
    }
    // An error or a topic marks a turn as finished. With neither, the answer is still awaited and
    // the dots take its place. An empty answer text is not the sign, because a finished turn may
    // have one.
    if (turn.error || !turn.topic.isEmpty())
        parts.append(answerBubble(index, turn));
    else
        parts.append(new AssistantBubble(false, new AssistantDots));
    // Ratings are offered only for answers that came from the assistant: failed turns and those
    // answerLocally made from an article have none.
    if (!turn.topic.isEmpty() && !turn.error && !turn.local)
        parts.append(ratingRow(index, turn));
    QWidget *view = column(parts, 4);
    view->setObjectName(QStringLiteral("assistant-turn-%1").arg(index));
    return view;
}

QWidget *AssistantView::answerBubble(int index, const AssistantTurn &turn) {
    const QString lang = _state.locale();
    // An error goes before any answer text. A turn with a topic but an empty answer gets the
    // off-topic text, so the bubble is never left without words for it.
    const QString answer = turn.error            ? assistantErrorText(lang, *turn.error)
                           : turn.answer.isEmpty() ? text(QStringLiteral("assistant_off_topic"))
                                                   : turn.answer;
    QList<QWidget *> lines{new HelpText(answer, true)};
    QStringList links;
    if (turn.error) {
        // A failed turn always offers the help pages and the team, without the availability check
        // that the links of an answer go through.
        links = {QStringLiteral("help"), QStringLiteral("team")};
    } else {
        for (const QString &link : turn.links)
            if (helpLinkAvailable(_state, link))
                links.append(link);
    }
    for (const QString &link : links) {
        if (link == u"team") {
            std::function<void()> rate;
            // Choosing the team below an answer also records the rating "team" for that turn.
            // After an error there is no answer to rate, so the function stays empty.
            if (!turn.error)
                rate = [this, index] { runDetached(_state.rateAssistant(index, QStringLiteral("team")), lcAssistantView(), "rating: "); };
            lines.append(new HelpLinkTile(_state, link, turn.question, rate));
        } else {
            lines.append(new HelpLinkTile(_state, link));
        }
    }
    // Links make the bubble take its full width, so the tiles line up whatever the length of the
    // answer.
    return new AssistantBubble(false, column(lines, 8), !links.isEmpty());
}

QWidget *AssistantView::ratingRow(int index, const AssistantTurn &turn) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("assistant-rating"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(4);
    // A turn that has been rated shows a line of thanks in place of the buttons, so it cannot be
    // rated a second time from here.
    if (!turn.rated.isEmpty()) {
        line->addWidget(plainTextLabel(text(QStringLiteral("assistant_rated")), TextStyle::bodySmall, ColorRole::onSurfaceVariant));
        line->addStretch(1);
        return row;
    }
    const QString answer = turn.answer.isEmpty() ? text(QStringLiteral("assistant_off_topic")) : turn.answer;
    // The helper refers to locals of this method and is used only within it. The actions passed to
    // it run after the method has returned, which is why they capture the index and the message by
    // value.
    const auto button = [&](const char *key, const char *icon, std::function<void()> action) {
        QToolButton *rate = barIconButton(QString::fromLatin1(icon), text(QString::fromLatin1(key)), QString::fromLatin1(key));
        rate->setIconSize(QSize(18, 18));
        connect(rate, &QToolButton::clicked, this, std::move(action));
        line->addWidget(rate);
    };
    button("assistant_useful", "thumb_up", [this, index] {
        runDetached(_state.rateAssistant(index, QStringLiteral("useful")), lcAssistantView(), "rating: ");
    });
    button("assistant_not_useful", "thumb_down", [this, index] {
        runDetached(_state.rateAssistant(index, QStringLiteral("not_useful")), lcAssistantView(), "rating: ");
    });
    const QString message = l10n::trLang(_state.locale(), QStringLiteral("assistant_report_message"),
                                          {{QStringLiteral("q"), turn.question}, {QStringLiteral("a"), answer}});
    // Reporting does two things side by side: it records the rating "team" and opens the contact
    // form with subject "technical" and a message holding question and answer. Neither waits for
    // the other.
    button("assistant_report", "flag", [this, index, message] {
        runDetached(_state.rateAssistant(index, QStringLiteral("team")), lcAssistantView(), "rating: ");
        runDetached(openContactTeam(this, _state, QStringLiteral("technical"), message), lcAssistantView(), "contact: ");
    });
    line->addStretch(1);
    return row;
}

void AssistantView::answerLocally(const HelpArticle &article) {
    // The turn is complete when it is added: its topic makes turnView show an answer instead of
    // the dots, and the local flag leaves out the rating. Nothing is asked of the assistant, so
    // neither its presence nor the consent is checked.
    AssistantTurn turn;
    const QString lang = _state.locale();
    turn.question = article.title(lang);
    turn.answer = article.body(lang);
    turn.topic = article.id;
    turn.links = article.links;
    turn.local = true;
    _state.addAssistantTurn(std::move(turn));
}

void AssistantView::send() {
    if (!_field)
        return;
    const QString question = _field->toPlainText().trimmed();
    if (question.isEmpty())
        return;
    // The Enter key calls this method directly and does not pass through the button, so the
    // conditions that disable the button are checked again.
    if (!_state.assistantOnline() || _state.assistantBusy() || _consenting)
        return;
    // Checked before the consent and before askAssistant, so a text that holdsSecret recognises
    // goes no further than this method.
    if (holdsSecret(question)) {
        // Nothing of the text is kept: the turn says only that it was refused.
        _field->clear();
        AssistantTurn refusal;
        refusal.error = QStringLiteral("secret");
        _state.addAssistantTurn(std::move(refusal));
        return;
    }
    runDetached([](QPointer<AssistantView> view, AppState &state, QString question) -> QCoro::Task<> {
        // The first question asks for permission. _consenting blocks another send meanwhile, and
        // the question stays in the field until the permission is granted, so a failure loses
        // nothing. The question itself was copied at the start: edits made while waiting do not
        // change what is sent.
        if (!state.assistantAllowed()) {
            view->_consenting = true;
            view->refreshInput();
            const std::function<QCoro::Task<>()> consent = [&state] { return state.allowAssistant(true); };
            const bool allowed = co_await runAction(view.data(), consent);
            // The view may be gone after the wait, and its members must not be touched then. The
            // question is not sent in that case.
            if (!view)
                co_return;
            view->_consenting = false;
            view->refreshInput();
            if (!allowed)
                co_return;
        }
        // The wait for consent may have seen the chat replaced by the notice of unavailability,
        // which leaves _field null.
        if (view->_field)
            view->_field->clear();
        co_await state.askAssistant(question);
    }(this, _state, question), lcAssistantView(), "assistant: ");
}

bool AssistantView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Only these four modifiers count. The Enter key of the number pad carries KeypadModifier
        // and would fail a comparison with all modifiers. Shift+Enter is passed on to the editor.
        const Qt::KeyboardModifiers held =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (enter && held == Qt::NoModifier) {
            send();
            // The key is consumed even when send declines, for instance while an answer is
            // pending, so plain Enter never adds a line break.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
