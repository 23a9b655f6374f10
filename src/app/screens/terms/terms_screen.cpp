/*
 * Builds the consent page in two forms: a full screen for a signed-in member and the first step of
 * a sign-up. The screen changes its state and then calls render(); build() lays out a fresh widget
 * tree from _busy and from the room it measures. Accepting runs as a detached coroutine that
 * raises _busy, awaits the action and lowers it again. The sign-up step keeps no state here: its
 * buttons call the functions handed in, and its caller decides where they go.
 */
#include "screens/terms/terms_screen.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/auth/auth_state.h"
#include "screens/auth/form_parts.h"
#include "screens/onboarding/step_page.h"
#include "screens/terms/terms_parts.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/language_picker.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcTermsScreen, "velmora.screens.terms")

namespace {

// The handshake in a circle of radius 34, primary on primary at 15 %.
class HandshakeBadge : public QWidget {
public:
    // The circle fills the 68 px square, and the 34 px icon starts at 17 to sit in its middle: 17
    // + 34 + 17 = 68.
    HandshakeBadge() { setFixedSize(68, 68); }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = theme.color(ColorRole::primary);
        tint.setAlphaF(0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(rect());
        toolkit::paintIcon(painter, QRectF(17, 17, 34, 34), QStringLiteral("handshake"), theme.color(ColorRole::primary));
    }
};

// The box comes back without a parent and owns the children from then on; the caller has to place
// it in a layout or delete it.
QWidget *column(const QList<QWidget *> &children, QMargins margins, int spacing) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    for (QWidget *child : children)
        layout->addWidget(child);
    return box;
}

} // namespace

// Rendering waits for this body because a virtual call made while the base is being constructed
// would not reach this class's build().
TermsScreen::TermsScreen(AuthState &state, QWidget *parent) : RebuiltScreen(state, parent) { render(); }

QCoro::Task<> TermsScreen::_accept() {
    // The screen can be destroyed while the action is awaited; the guarded pointer is null then,
    // and no member may be touched.
    QPointer<TermsScreen> self(this);
    // Set before render(), since build() copies the flag into the new button.
    _busy = true;
    render();
    AuthState &state = this->state();
    // Named: g++ 12 destroys a temporary handed straight to an awaited call twice.
    std::function<QCoro::Task<>()> accept = [&state]() { return state.acceptTerms(); };
    co_await runAction(this, accept);
    if (!self)
        co_return;
    _busy = false;
    render();
}

QWidget *TermsScreen::build() {
    _roomy = roomy(this);
    auto *title = plainTextLabel(text(QStringLiteral("terms_of_use")), TextStyle::titleLarge, ColorRole::onSurface);
    title->setAlignment(Qt::AlignHCenter);
    auto *lead = plainTextLabel(text(QStringLiteral("terms_member_lead")), TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    lead->setAlignment(Qt::AlignHCenter);
    auto *badgeRow = new QWidget;
    auto *badgeLayout = new QHBoxLayout(badgeRow);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(new HandshakeBadge, 0, Qt::AlignHCenter);
    QList<QWidget *> listed{badgeRow, title, lead, termsPoints(state().language(), false)};

    auto *accept = new BusyButton(text(QStringLiteral("terms_continue")), QStringLiteral("terms-continue"));
    accept->setBusy(_busy, true);
    connect(accept, &BusyButton::clicked, this, [this] {
        // A click while an acceptance is running is dropped, so the button cannot start a second
        // one.
        if (!_busy)
            runDetached(_accept(), lcTermsScreen(), "terms: ");
    });
    KitButton *logout = makeLinkButton(text(QStringLiteral("logout")), QStringLiteral("terms-logout"));
    connect(logout, &QAbstractButton::clicked, this, [this] { runDetached(confirmLogout(this), lcTermsScreen(), "logout: "); });
    auto *links = new QWidget;
    auto *linksLayout = new QHBoxLayout(links);
    linksLayout->setContentsMargins(0, 0, 0, 0);
    linksLayout->addStretch(1);
    linksLayout->addWidget(logout);
    linksLayout->addStretch(1);
    // Created once per build and placed in one of two spots: at the end of the scrolled text when
    // space is short, otherwise pinned below it.
    const QList<QWidget *> actions{new AcceptText(state()), accept, links};

    if (!_roomy) {
        listed.append(column(actions, {0, 16, 0, 0}, 8));
    }
    QWidget *list = column(listed, {24, 24, 24, 12}, 12);
    // Index 3 is the rules summary, after badge, title and lead, so the gap above it grows from 12
    // to 16.
    qobject_cast<QVBoxLayout *>(list->layout())->insertSpacing(3, 4);
    qobject_cast<QVBoxLayout *>(list->layout())->addStretch(1);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("terms-screen"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(new CentredScroll(list, 440), 1);
    if (_roomy)
        pageLayout->addWidget(new PageBody(column(actions, {24, 4, 24, 12}, 8), 440));
    return page;
}

void TermsScreen::showEvent(QShowEvent *event) {
    RebuiltScreen::showEvent(event);
    // Only accepting, signing out or deleting the account leaves this page.
    _back = toolkit::BackDispatcher::of(this).add([] { return true; }, toolkit::BackDispatcher::router + 1);
}

void TermsScreen::resizeEvent(QResizeEvent *event) {
    RebuiltScreen::resizeEvent(event);
    // build() stores the new answer, so the page is rebuilt when the answer flips, not at each
    // step of a window drag.
    if (roomy(this) != _roomy)
        render();
}

StepPage *termsStep(AuthState &state, int total, std::function<void()> onBack, std::function<void()> onAccept,
                    std::function<void()> toLogin, bool roomy) {
    const QString language = state.language();
    const auto tr = [&language](const char *key) { return l10n::trLang(language, QString::fromLatin1(key)); };
    auto *accept = new KitButton(tr("terms_continue"), KitButton::Style::filled);
    accept->setObjectName(QStringLiteral("terms-continue"));
    // The button is also the context object, so the connection ends with it.
    QObject::connect(accept, &QAbstractButton::clicked, accept, onAccept);
    KitButton *haveAccount = makeLinkButton(tr("terms_have_account"), QStringLiteral("terms-have-account"));
    QObject::connect(haveAccount, &QAbstractButton::clicked, haveAccount, toLogin);
    const QList<QWidget *> actions{new AcceptText(state), accept, haveAccount, new LanguageLink};

    StepSpec spec;
    spec.language = language;
    spec.number = 1;
    spec.total = total;
    spec.icon = QStringLiteral("handshake");
    spec.title = tr("terms_welcome_title");
    spec.lead = tr("terms_welcome_lead");
    spec.body = {termsPoints(language, true)};
    // The parameter hides the function roomy() here; the placement is fixed once the page is
    // built.
    if (roomy)
        spec.actions = actions;
    else
        spec.body.append(column(actions, {0, 16, 0, 0}, 8));
    spec.onBack = std::move(onBack);
    auto *page = new StepPage(std::move(spec));
    page->setObjectName(QStringLiteral("terms"));
    return page;
}
