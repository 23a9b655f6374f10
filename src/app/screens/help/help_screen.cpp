/*
 * Lists the help articles under a search field, together with ways to the assistant and the
 * contact form, the assistant's consent switch and the legal documents. What lies below the field
 * comes from rebuild(), which uses browse() for an empty query and found() for the rest. It runs
 * on each edit of the text, and on AppState::changed only when shownState() differs from the
 * string kept in _shown. The field sits outside the rebuilt column, so its text and focus outlast
 * a rebuild.
 */
#include "screens/help/help_screen.h"

#include "api/detached.h"
#include "api/json_read.h"
#include "api/me.h"
#include "screens/help/contact_team_page.h"
#include "screens/help/help_article_page.h"
#include "screens/help/help_links.h"
#include "screens/help/help_open.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/formatters.h"
#include "widgets/settings_card.h"
#include "widgets/settings_colors.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"
#include "widgets/settings_search_field.h"
#include "widgets/text_label.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcHelpScreen, "velmora.screens.help")

namespace {

// Compared with QString::size(), so it counts UTF-16 units; most emoji take two.
constexpr qsizetype kLongestQuestion = 500;

// Pairs an article's group with the translation key of its heading, in display order. An article
// whose group is not listed is left out of browse(), though it is still handed to the search.
const std::pair<const char *, const char *> kGroups[] = {
    {"account", "settings_group_account"}, {"privacy", "settings_group_privacy"}, {"chats", "conversations"},
    {"app", "settings_group_app"},         {"general", "help_group_general"},
};

// An explicit minimum width takes the place of the label's minimum size hint, so a long translated
// title cannot force the window wider. Zero would count as unset.
QLabel *helpTitle(const QString &title) {
    QLabel *label = plainTextLabel(title, TextStyle::titleLarge, ColorRole::onSurface);
    label->setMinimumWidth(1);
    return label;
}

// Hands the clear action back through the pointer, hidden because the field starts empty. The
// action has to be added before nameFieldIcons() goes over the field.
QLineEdit *helpSearchField(const QString &hint, const QString &clearText, QAction **clear) {
    QLineEdit *field = settingsSearchField(QStringLiteral("help-search"), hint);
    *clear = field->addAction(toolkit::icon(QStringLiteral("close"), Theme::current().color(ColorRole::onSurfaceVariant), 20),
                              QLineEdit::TrailingPosition);
    (*clear)->setText(clearText);
    (*clear)->setToolTip(clearText);
    (*clear)->setVisible(false);
    // The clear button is named to screen readers like the search icon.
    nameFieldIcons(field);
    return field;
}

}  // namespace

HelpScreen::HelpScreen(AppState &state, QWidget *parent)
    : SettingsScaffold(helpTitle(l10n::trLang(state.locale(), QStringLiteral("help"))), new QWidget, {}, parent),
      _state(state) {
    setObjectName(QStringLiteral("help-screen"));
    // A failed load leaves _articles empty; the screen still opens and keeps its other cards.
    try {
        _articles = HelpArticle::all();
    } catch (const std::exception &error) {
        qCWarning(lcHelpScreen) << "help articles:" << error.what();
    }
    // Counts on the body being the second item of the scaffold's layout; another order in
    // SettingsScaffold would put the column into the wrong widget.
    QWidget *body = layout()->itemAt(1)->widget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _search = helpSearchField(text(QStringLiteral("help_search")), text(QStringLiteral("search_clear")), &_clear);
    auto *searchBox = new QWidget;
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(SettingsCard::kMargin, 4, SettingsCard::kMargin, 4);
    searchRow->addWidget(_search);
    column->addWidget(new PageBody(searchBox, SettingsPage::kMaxWidth));
    _column = new SettingsColumn;
    column->addWidget(_column, 1);
    // Trimmed as in rebuild(), so a field that holds only spaces keeps the button hidden and shows
    // the browse list.
    connect(_search, &QLineEdit::textChanged, this, [this] {
        _clear->setVisible(!_search->text().trimmed().isEmpty());
        rebuild();
    });
    // Clearing a filled field emits textChanged, so the handler above hides the button and
    // rebuilds.
    connect(_clear, &QAction::triggered, _search, &QLineEdit::clear);
    // The signal also comes for changes that do not show here; comparing first avoids replacing
    // the rows while the user is on them.
    connect(&state, &AppState::changed, this, [this] {
        if (shownState() != _shown)
            rebuild();
    });
    rebuild();
}

// Joins the state that the build methods read into one string. A value they newly read must be
// added here, or its change alone will not reach the screen. With nobody signed in, the locale
// "en" and the assistant available, offline and allowed, the result is "en|1|0|1|0|".
QString HelpScreen::shownState() const {
    const std::optional<Me> &me = _state.me();
    const QString termsAt = me ? textValue(member(me->raw(), "terms_at")).value_or(QString()) : QString();
    return QStringList{_state.locale(),
                       QString::number(_state.assistantAvailable()),
                       QString::number(_state.assistantOnline()),
                       QString::number(_state.assistantAllowed()),
                       QString::number(me ? me->termsRequired() : 0),
                       termsAt}
        .join(u'|');
}

QString HelpScreen::text(const QString &key, const l10n::Params &params) const {
    return l10n::trLang(_state.locale(), key, params);
}

// _articles itself stays complete, so the assistant's article comes back at the next rebuild once
// the assistant is available.
QList<HelpArticle> HelpScreen::shownArticles() const {
    if (_state.assistantAvailable())
        return _articles;
    QList<HelpArticle> shown;
    for (const HelpArticle &article : _articles)
        if (article.id != u"assistant")
            shown.append(article);
    return shown;
}

void HelpScreen::rebuild() {
    // Taken at the start of each build, whatever caused it, so that the next state change is
    // compared with what is on the screen.
    _shown = shownState();
    const QString query = _search->text().trimmed();
    const QList<HelpArticle> articles = searchHelp(shownArticles(), query, _state.locale());
    QList<QWidget *> children = query.isEmpty() ? browse(articles) : found(articles, query);
    _column->setChildren(children);
}

QWidget *HelpScreen::articleTile(const HelpArticle &article) {
    // The tap comes after the list in rebuild() is gone, so the handler keeps its own copy instead
    // of the reference.
    const HelpArticle shown = article;
    auto *row = new SettingsRow({.icon = helpArticleIcon(article.icon),
                                 .title = article.title(_state.locale()),
                                 .chevron = true,
                                 .onTap = [this, shown] {
                                     runDetached(pushHelpPage(this, new HelpArticlePage(_state, shown)),
                                                 lcHelpScreen(), "help article: ");
                                 }});
    row->setObjectName(QStringLiteral("help-article-") + article.id);
    return row;
}

// With a query the assistant's row becomes an offer to ask it. The contact row is added in either
// case, so the card is not empty even without the assistant.
QWidget *HelpScreen::helpCard(const QString &query) {
    QList<QWidget *> rows;
    if (_state.assistantAvailable()) {
        // A query of 500 units is passed on whole; at 501 the question is empty, and the assistant
        // opens with a blank draft rather than a text cut short.
        const QString question = query.size() <= kLongestQuestion ? query : QString();
        auto *assistant = new SettingsRow(
            {.icon = QStringLiteral("forum"),
             .title = text(query.isEmpty() ? QStringLiteral("assistant") : QStringLiteral("assistant_ask")),
             .subtitle = text(_state.assistantOnline() ? QStringLiteral("assistant_here") : QStringLiteral("assistant_away")),
             .chevron = true,
             .onTap = [this, question] { openAssistant(this, _state, question); }});
        assistant->setObjectName(QStringLiteral("help-assistant"));
        rows.append(assistant);
    }
    auto *team = new SettingsRow({.icon = QStringLiteral("email"),
                                  .title = text(QStringLiteral("contact_title")),
                                  .subtitle = text(QStringLiteral("assistant_help_team")),
                                  .chevron = true,
                                  .onTap = [this] {
                                      // The search text is not handed over: the form opens without
                                      // a preset subject or message.
                                      runDetached(openContactTeam(this, _state), lcHelpScreen(), "contact: ");
                                  }});
    team->setObjectName(QStringLiteral("help-team"));
    rows.append(team);
    return new SettingsCard(rows);
}

QList<QWidget *> HelpScreen::browse(const QList<HelpArticle> &articles) {
    QList<QWidget *> children{helpCard({})};
    for (const auto &[group, titleKey] : kGroups) {
        QList<QWidget *> tiles;
        for (const HelpArticle &article : articles)
            if (article.group == QLatin1String(group))
                tiles.append(articleTile(article));
        // A group without articles gets neither heading nor card.
        if (tiles.isEmpty())
            continue;
        children.append(new SettingsSection(text(QString::fromLatin1(titleKey))));
        children.append(new SettingsCard(tiles));
    }
    // Both return an empty list when they have nothing to offer, and their headings are then
    // missing too.
    children.append(consent());
    children.append(documents());
    return children;
}

// Hits go into a single card in the order received, without group headings. The help card follows
// with or without hits, so a search that finds nothing still leads on to the contact form.
QList<QWidget *> HelpScreen::found(const QList<HelpArticle> &articles, const QString &query) {
    QList<QWidget *> children;
    if (articles.isEmpty()) {
        auto *none = new QWidget;
        none->setObjectName(QStringLiteral("help-none"));
        auto *column = new QVBoxLayout(none);
        column->setContentsMargins(24, 24, 24, 24);
        auto *icon = new QLabel;
        icon->setPixmap(toolkit::icon(QStringLiteral("search_off"), Theme::current().color(ColorRole::onSurfaceVariant), 40)
                            .pixmap(40, 40));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        QLabel *message = plainTextLabel(text(QStringLiteral("help_none")), TextStyle::bodyLarge, ColorRole::onSurfaceVariant);
        message->setAlignment(Qt::AlignCenter);
        column->addWidget(message);
        children.append(none);
    } else {
        QList<QWidget *> tiles;
        for (const HelpArticle &article : articles)
            tiles.append(articleTile(article));
        children.append(new SettingsCard(tiles));
    }
    children.append(new SettingsSection(text(QStringLiteral("help_other"))));
    children.append(helpCard(query));
    return children;
}

// The switch is set from the consent in the state, not from an earlier tap; changeConsent()
// rebuilds to bring the two back in line.
QList<QWidget *> HelpScreen::consent() {
    if (!_state.assistantAvailable())
        return {};
    SettingsRow::Options options{.icon = QStringLiteral("verified_user"),
                                 .title = text(QStringLiteral("assistant_allow")),
                                 .subtitle = text(QStringLiteral("assistant_allow_sub"))};
    SettingsRow *row = switchRow(options, _state.assistantAllowed(), QStringLiteral("help-allow"),
                                 [this](bool allowed) { changeConsent(allowed); });
    return {new SettingsSection(text(QStringLiteral("assistant"))), new SettingsCard({row})};
}

void HelpScreen::changeConsent(bool allowed) {
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, whereas captures would die with the temporary lambda at the end of this
    // statement. The screen is a QPointer because it may close during an await, while the state is
    // passed by reference and has to outlive the task.
    runDetached([](QPointer<HelpScreen> screen, AppState &state, bool allowed) -> QCoro::Task<> {
        // Only a withdrawal with turns present asks first; giving consent, or withdrawing it
        // without any, goes straight on.
        if (!allowed && !state.assistantTurns().isEmpty()) {
            const QString question = l10n::trLang(state.locale(), QStringLiteral("assistant_revoke_confirm"));
            const QString label = l10n::trLang(state.locale(), QStringLiteral("assistant_revoke"));
            const bool confirmed = co_await confirmDialog(screen, question, label, true);
            if (!confirmed) {
                // The switch has been flipped but the state has not changed, so no signal would
                // put it back; the rebuild does.
                if (screen)
                    screen->rebuild();
                co_return;
            }
        }
        // With the screen gone the consent stays as it was, even after a yes to the question.
        if (!screen)
            co_return;
        // A named local lives in the coroutine's frame, so it lasts through the wait for
        // runAction().
        const std::function<QCoro::Task<>()> change = [&state, allowed] { return state.allowAssistant(allowed); };
        co_await runAction(screen.data(), change);
        // Runs whether or not the consent changed, so the switch ends up showing what the state
        // holds.
        if (screen)
            screen->rebuild();
    }(this, _state, allowed), lcHelpScreen(), "assistant consent: ");
}

// Gives nothing while nobody is signed in or termsRequired() is 0 or less.
QList<QWidget *> HelpScreen::documents() {
    const std::optional<Me> &me = _state.me();
    if (!me || me->termsRequired() <= 0)
        return {};
    QList<QWidget *> rows;
    for (const char *id : {"terms", "privacy"}) {
        const QString link = QString::fromLatin1(id);
        QString subtitle;
        // Only the terms row can carry a date; when "terms_at" is missing or does not parse, the
        // subtitle stays empty. The conversion to local time may move the date to a neighbouring
        // day.
        if (link == u"terms")
            if (const std::optional<QDateTime> at = parseDate(textValue(member(me->raw(), "terms_at")).value_or(QString())))
                subtitle = text(QStringLiteral("terms_accepted_on"), {{QStringLiteral("date"), numericDate(at->toLocalTime())}});
        auto *row = new SettingsRow({.icon = helpLinkIcon(link),
                                     .title = text(helpLinkTitleKey(link)),
                                     .subtitle = subtitle,
                                     .chevron = true,
                                     .onTap = [this, link] {
                                         // Neither id has a settings entry in the link table, so
                                         // openHelpLink() takes its branch for the legal pages.
                                         runDetached(openHelpLink(this, _state, link), lcHelpScreen(), "document: ");
                                     }});
        row->setObjectName(QStringLiteral("help-document-") + link);
        rows.append(row);
    }
    return {new SettingsSection(text(QStringLiteral("help_documents"))), new SettingsCard(rows)};
}
