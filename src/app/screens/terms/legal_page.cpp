/*
 * Shows one legal document as a page and opens such pages on the overlay host. The page draws
 * itself from its state alone: a finished load stores either the document or a failure text, then
 * render() replaces the current view with the one that fits. The document's JSON becomes a column
 * of labels, whose paragraphs go through legalSpans() and legalRichText(). A clicked link comes
 * back as a span index, which leads to another legal page through openLegal() or to the browser.
 */
#include "screens/terms/legal_page.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "platform/url_launcher.h"
#include "screens/auth/auth_state.h"
#include "screens/auth/form_parts.h"
#include "screens/terms/legal_text.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/text_label.h"
#include "api/json.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcLegal, "velmora.screens.legal")

bool openInBrowser(const QUrl &url) { return openExternal(url); }

namespace {

// The texts of a JSON list (missing or not a list: none), each turned to text.
QStringList textsOf(const Json &section, const char *key) {
    QStringList texts;
    const auto found = section.find(key);
    // A missing key ends the search at end(), so this test must come before the iterator is
    // dereferenced.
    if (found == section.end() || !found->is_array())
        return texts;
    // An element that is not a string is kept as its JSON text, so the number 5 shows as "5"
    // instead of raising a type error in get().
    for (const Json &element : *found)
        texts.append(element.is_string() ? toQString(element.get<std::string>()) : toQString(element.dump()));
    return texts;
}

// Null gives an empty text. Callers pass a null Json as the default for an absent key, so absent
// and null read the same.
QString textOf(const Json &value) {
    if (value.is_null())
        return {};
    return value.is_string() ? toQString(value.get<std::string>()) : toQString(value.dump());
}

} // namespace

LegalPage::LegalPage(AuthState &state, QString kind, QWidget *parent)
    : QWidget(parent), _state(state), _kind(std::move(kind)), _body(new QVBoxLayout) {
    setObjectName(QStringLiteral("legal-page"));
    setAutoFillBackground(true);
    const QString language = state.language();
    QToolButton *back = makeBackArrow(l10n::trLang(language, QStringLiteral("back")));
    back->setObjectName(QStringLiteral("legal-back"));
    connect(back, &QToolButton::clicked, this, [this] { toolkit::OverlayHost::finish(this, {}); });
    auto *title = plainTextLabel(
        l10n::trLang(language, _kind == u"terms" ? QStringLiteral("terms_of_use") : QStringLiteral("privacy_policy")),
        TextStyle::titleLarge, ColorRole::onSurface);
    title->setObjectName(QStringLiteral("legal-title"));
    title->setWordWrap(false);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    bar->setSpacing(8);
    bar->addWidget(back);
    bar->addWidget(title, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addLayout(_body, 1);
    // With neither document nor failure set yet, this shows the progress indicator. It needs
    // _body, which the lines above have already placed in the page's layout.
    render();
    runDetached(_load(), lcLegal(), "legal text: ");
}

QCoro::Task<> LegalPage::_load() {
    // The page may be destroyed while the load is suspended. The guard is therefore tested after
    // the await, on the success and the failure path alike, before a member is touched. The kind
    // is copied so that the argument lives in the coroutine and not in the page.
    QPointer<LegalPage> self(this);
    const QString kind = _kind;
    AuthState &state = _state;
    try {
        Json document = co_await state.legalText(kind);
        if (!self)
            co_return;
        _document = std::move(document);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        _failure = l10n::trError(QLocale(state.language()), error);
    }
    render();
}

void LegalPage::retry() {
    // The failure must go before render(), which would otherwise draw the same error again instead
    // of the progress indicator.
    _failure.reset();
    render();
    runDetached(_load(), lcLegal(), "legal text: ");
}

// Chooses the view in a fixed order: the document if there is one, else the failure, else the
// progress indicator. Calling it again is harmless, as the previous view is replaced.
void LegalPage::render() {
    if (_shown) {
        // Deletion waits for the event loop because retry() gets here from the clicked signal of a
        // button inside the old view; deleting that at once would destroy the sender during its
        // own signal. Hiding it keeps the old and new views from showing together meanwhile.
        _shown->hide();
        _shown->deleteLater();
    }
    const QString language = _state.language();
    if (_document) {
        _shown = documentView(*_document);
    } else if (_failure) {
        _shown = new QWidget;
        auto *layout = new QVBoxLayout(_shown);
        layout->addStretch(1);
        auto *text = plainTextLabel(*_failure, TextStyle::bodyMedium, ColorRole::onSurface);
        text->setObjectName(QStringLiteral("legal-error"));
        text->setAlignment(Qt::AlignHCenter);
        layout->addWidget(text);
        layout->addSpacing(12);
        auto *retry = new KitButton(l10n::trLang(language, QStringLiteral("retry")), KitButton::Style::filled);
        retry->setObjectName(QStringLiteral("legal-retry"));
        connect(retry, &QAbstractButton::clicked, this, &LegalPage::retry);
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        layout->addStretch(1);
    } else {
        _shown = new QWidget;
        auto *layout = new QVBoxLayout(_shown);
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("legal-progress"));
        // An empty range from 0 to 0 makes the bar a busy indicator, as the load reports no
        // progress.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumWidth(160);
        layout->addWidget(progress, 0, Qt::AlignCenter);
    }
    // The view was made without a parent; adding it to the installed layout makes the page its
    // owner.
    _body->addWidget(_shown);
}

QWidget *LegalPage::documentView(const Json &document) {
    const Theme &theme = Theme::current();
    const QString language = _state.language();
    const QString base = _state.serviceUrl();
    const QString linkColor = theme.color(ColorRole::primary).name();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 12, 20, 32);
    layout->setSpacing(0);
    auto *lead = plainTextLabel(textOf(document.value("lead", Json())), TextStyle::titleMedium, ColorRole::onSurface);
    lead->setObjectName(QStringLiteral("legal-lead"));
    layout->addWidget(lead);
    layout->addSpacing(4);
    layout->addWidget(plainTextLabel(
        l10n::trLang(language, QStringLiteral("legal_updated"), {{QStringLiteral("date"), textOf(document.value("updated", Json()))}}),
        TextStyle::bodySmall, ColorRole::onSurfaceVariant));

    // A paragraph as rich text whose links open their targets.
    const auto paragraph = [&](const QString &text) {
        const QList<LegalSpan> spans = legalSpans(text, base, language);
        auto *label = new QLabel(legalRichText(spans, linkColor));
        label->setObjectName(QStringLiteral("legal-paragraph"));
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setFont(theme.font(TextStyle::bodyMedium));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.color(ColorRole::onSurface));
        label->setPalette(palette);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // The handler outlives this call, so it holds its own copy of the spans. The label and the
        // handler share the same list, which keeps the indexes in the link addresses valid.
        connect(label, &QLabel::linkActivated, this, [this, spans](const QString &link) {
            bool ok = false;
            // The address is "#" and the span's index: "#2" loses its first character and selects
            // spans.at(2). An address that is no number or lies outside the list is ignored.
            const qsizetype index = link.mid(1).toLongLong(&ok);
            if (!ok || index < 0 || index >= spans.size())
                return;
            const LegalTarget &target = spans.at(index).target;
            if (target.kind == LegalTarget::Kind::document)
                runDetached(openLegal(this, _state, target.document), lcLegal(), "legal page: ");
            else if (target.kind == LegalTarget::Kind::browser)
                openInBrowser(target.url);
        });
        return label;
    };

    const Json sections = document.value("sections", Json::array());
    // Sections that are not a list count as none. The conditional yields a temporary, which the
    // loop keeps alive until it ends.
    for (const Json &section : sections.is_array() ? sections : Json::array()) {
        // value() throws on anything but an object, so other elements are passed over.
        if (!section.is_object())
            continue;
        const QString title = textOf(section.value("title", Json()));
        // Without a title the section gets neither a heading nor the 22 pixel gap, and its texts
        // follow on directly.
        if (!title.isEmpty()) {
            layout->addSpacing(22);
            auto *heading = plainTextLabel(title, TextStyle::titleMedium, ColorRole::primary);
            heading->setObjectName(QStringLiteral("legal-section-title"));
            layout->addWidget(heading);
        }
        for (const QString &text : textsOf(section, "paras")) {
            layout->addSpacing(8);
            layout->addWidget(paragraph(text));
        }
        for (const QString &text : textsOf(section, "items")) {
            layout->addSpacing(8);
            auto *row = new QHBoxLayout;
            row->setSpacing(0);
            auto *bullet = plainTextLabel(QStringLiteral("•"), TextStyle::bodyMedium, ColorRole::onSurface);
            // The fixed width lines up the item texts and keeps their wrapped lines clear of the
            // bullet.
            bullet->setFixedWidth(18);
            row->addWidget(bullet, 0, Qt::AlignTop);
            row->addWidget(paragraph(text), 1, Qt::AlignTop);
            layout->addLayout(row);
        }
        for (const QString &text : textsOf(section, "outro")) {
            layout->addSpacing(8);
            layout->addWidget(paragraph(text));
        }
    }
    // Takes up spare height, so a short document stays at the top instead of spreading out.
    layout->addStretch(1);

    auto *scroll = new CentredScroll(column, 700);
    scroll->setObjectName(QStringLiteral("legal-scroll"));
    return scroll;
}

// Finds the overlay host from the context widget; without one it logs a warning and ends with no
// page made. LegalPage passes itself as context for links between documents.
QCoro::Task<> openLegal(QWidget *context, AuthState &state, QString kind) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    if (!host) {
        qCWarning(lcLegal) << "a legal page asked where no overlay host is";
        co_return;
    }
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::page, {}, nullptr};
    co_await host->show(new LegalPage(state, std::move(kind)), options);
}
