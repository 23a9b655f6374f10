/*
 * Shows a check of a contact's keys as it advances. The constructor starts two things side by
 * side: a coroutine that asks for the check and a timer that paces the display. Both feed the step
 * model in _steps, and rebuild() draws the whole content from it, so neither touches widgets
 * directly. When the model reports the end, the timer and the spinning arc stop; later redraws
 * come from changes of the app state. A result that carries a safety number adds the button for
 * comparing it by hand.
 */
#include "screens/encryption/contact_verification_page.h"

#include "api/detached.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/auth/form_parts.h"
#include "screens/encryption/e2ee_page_parts.h"
#include "screens/encryption/user_verification_page.h"
#include "state/app_state.h"
#include "toolkit/color/legible.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;
using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcContactCheck, "velmora.screens.encryption.verify")

VerifyIllustration::VerifyIllustration(bool failed, QVariantAnimation *spin, QWidget *parent)
    : QWidget(parent), _failed(failed), _spin(spin) {
    // The coordinates in paintEvent() are laid out for exactly this size.
    setFixedSize(172, 160);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Each step of the animation repaints the picture. Without an animation it stands still and
    // has no arc.
    if (_spin)
        connect(_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void VerifyIllustration::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    const QColor state = _failed ? theme.color(ColorRole::error) : e2eeGreen(theme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor halo = state;
    halo.setAlphaF(0.16);
    // The disc's centre is (78, 72), and both phones are placed from it: the rear one shifted by 7
    // right and 6 down, the front one by as much left and up. The front one is painted second so
    // that it covers the other.
    const QRectF disc(6, 0, 144, 144);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(disc);
    const QColor ink = theme.color(ColorRole::onSurface);
    const QPointF centre = disc.center();
    toolkit::paintIcon(painter, QRectF(centre.x() - 29 + 7, centre.y() - 29 + 6, 58, 58), QStringLiteral("smartphone"), ink);
    toolkit::paintIcon(painter, QRectF(centre.x() - 29 - 7, centre.y() - 29 - 6, 58, 58), QStringLiteral("smartphone"), ink);
    // The badge sits in the bottom right corner: a square of 68 px from (104, 92), with a disc of
    // 56 px around its centre (138, 126).
    const QRectF badge(width() - 68, height() - 68, 68, 68);
    const QRectF badgeDisc(badge.center().x() - 28, badge.center().y() - 28, 56, 56);
    painter.setBrush(state);
    painter.drawEllipse(badgeDisc);
    toolkit::paintIcon(painter, QRectF(badge.center().x() - 14, badge.center().y() - 14, 28, 28),
                       _failed ? QStringLiteral("lock_open") : QStringLiteral("lock_outline"),
                       toolkit::legibleOn(Qt::white, state, 3.0));
    if (_spin) {
        // One animation loop is one turn. Qt measures angles counter-clockwise from three o'clock,
        // so the minus sign makes the arc run clockwise: at 0.25 it starts at -90 degrees, which
        // is six o'clock. The arc spans 0.3 of the circle, 108 degrees.
        const qreal turn = _spin->currentValue().toReal();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(state, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree.
        painter.drawArc(badgeDisc.adjusted(-5, -5, 5, 5), int(-turn * 360 * 16), int(0.3 * 360 * 16));
    }
}

ContactVerificationPage::ContactVerificationPage(AppState &state, qint64 userId, QString name, QWidget *parent)
    : QWidget(parent), _state(state), _userId(userId), _name(std::move(name)), _openedAt(state.clock().now()) {
    setObjectName(QStringLiteral("contact-verification"));
    // Must precede pageBar(), which takes the language of the back arrow's label from the page's
    // locale.
    setLocale(QLocale(state.locale()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(pageBar(this, text(QStringLiteral("e2ee_verify_title")),
                             text(QStringLiteral("you")) + QStringLiteral(", ") + _name));
    auto *column = new QWidget;
    _list = new QVBoxLayout(column);
    _list->setContentsMargins(16, 0, 16, 0);
    outer->addWidget(new CentredScroll(column, 560), 1);

    // Owned by the page and not by the content, so the arc keeps its phase when rebuild() replaces
    // the illustration. It loops until _tick() stops it.
    _spin = new QVariantAnimation(this);
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    _spin->setDuration(1100);
    _spin->setLoopCount(-1);
    // With reduced motion the animation never starts; its value stays at 0 and the arc is drawn at
    // rest.
    if (!toolkit::motion::reduced())
        _spin->start();
    // The marks can change while the page shows (the number page sets them).
    connect(&state, &AppState::changed, this, &ContactVerificationPage::rebuild);
    // The first drawing needs _list and _spin, so both are made before it. It shows the steps
    // before the check has answered.
    rebuild();
    runDetached(_check(), lcContactCheck(), "contact check: ");
    _timer = state.clock().periodic(550ms, [this] { _tick(); });
}

QString ContactVerificationPage::text(const QString &key) const {
    return l10n::trLang(_state.locale(), key, {{QStringLiteral("name"), _name}});
}

// Hands the outcome to the step model. A check that throws is logged and leaves the optional
// empty, which counts as an error of the check and not as a verdict on the keys.
QCoro::Task<> ContactVerificationPage::_check() {
    QPointer<ContactVerificationPage> self(this);
    // The service and the id are taken before the wait, so the request itself does not depend on
    // the page.
    E2EEService &e2ee = _state.e2ee();
    const qint64 userId = _userId;
    std::optional<PeerCheck> check;
    try {
        check = co_await e2ee.checkPeer(userId);
    } catch (const std::exception &error) {
        qCInfo(lcContactCheck) << "the check of a contact's keys failed:" << error.what();
    }
    // The page may have been closed during the wait; its members are off limits then.
    if (!self)
        co_return;
    if (check)
        _steps.answered(*check);
    else
        _steps.erred();
    rebuild();
}

// Moves the display on by one beat. Once the model says it is over, no further beat is needed, and
// the rebuild draws the final state.
void ContactVerificationPage::_tick() {
    const bool over = _steps.tick();
    if (over) {
        _timer.cancel();
        _spin->stop();
    }
    rebuild();
}

// Builds one row without a parent; the caller's layout takes ownership. The index is the step's
// place from 0, and the look of the row follows from it and the model's state.
QWidget *ContactVerificationPage::_step(int index, const QString &label) {
    const Theme &theme = Theme::current();
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("verify-step-%1").arg(index));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(14);
    const StepLook look = stepLook(_steps, index);
    // The running step gets a ring widget in place of a fixed icon, at the same 22 px, so the
    // labels stay aligned when a step changes its look.
    if (look == StepLook::running) {
        auto *ring = new ProgressRing(theme.color(ColorRole::primary));
        ring->setFixedSize(22, 22);
        layout->addWidget(ring);
    } else {
        QString icon = QStringLiteral("radio_button_unchecked");
        QColor color = theme.color(ColorRole::outline);
        switch (look) {
        case StepLook::failedHere:
            icon = QStringLiteral("cancel");
            color = theme.color(ColorRole::error);
            break;
        // A step after the failed one changes its icon but keeps the neutral outline colour, so
        // the error colour marks just the place of the failure.
        case StepLook::failedAfter: icon = QStringLiteral("remove_circle_outline"); break;
        case StepLook::passed:
            icon = QStringLiteral("check_circle");
            color = e2eeGreen(theme);
            break;
        default: break;
        }
        auto *mark = new QLabel;
        mark->setPixmap(toolkit::icon(icon, color, 22).pixmap(22, 22));
        mark->setFixedSize(22, 22);
        layout->addWidget(mark);
    }
    // Steps up to the current one are in full colour and later ones dimmed: at step 1, rows 0 and
    // 1 are full and row 2 is dim.
    QLabel *words = plainTextLabel(label, TextStyle::bodyLarge,
                                   index <= _steps.step() ? ColorRole::onSurface : ColorRole::onSurfaceVariant);
    layout->addWidget(words, 1);
    // Indexed by the numeric value of the look, so the words must stay in the order of the
    // StepLook enumerators. A change to that enum needs the same change here.
    static const char *const states[] = {"failed", "failed", "passed", "running", "waiting"};
    row->setAccessibleName(label);
    row->setAccessibleDescription(QString::fromLatin1(states[int(look)]));
    return row;
}

void ContactVerificationPage::rebuild() {
    // These four values decide whether to redraw. Anything else the content comes to depend on has
    // to be added to Drawn, or its change stays unseen until one of them changes too.
    const Drawn drawn{_steps.step(), _steps.done(), _state.e2ee().isVerified(_userId), _state.locale()};
    if (_drawn == drawn)
        return;
    _drawn = drawn;
    if (_content) {
        // Taking away the parent also removes the old content from the layout. Deletion waits for
        // the event loop, as a signal from one of its own widgets may have led here.
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    const Theme &theme = Theme::current();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 28, 0, 24);
    layout->setSpacing(0);
    const bool failed = _steps.failed();
    // Once the verdict shows, the illustration gets no animation and so draws no arc.
    layout->addWidget(new VerifyIllustration(failed, _steps.verdictShown() ? nullptr : _spin), 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    const bool verified = _state.e2ee().isVerified(_userId);
    const VerdictText verdict = verdictText(_steps, verified);
    QLabel *title = plainTextLabel(text(verdict.title), TextStyle::titleLarge, failed ? ColorRole::error : ColorRole::onSurface);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    title->setAlignment(Qt::AlignHCenter);
    title->setObjectName(QStringLiteral("verify-verdict"));
    layout->addWidget(title);
    layout->addSpacing(8);
    // text() fills in the name alone, so the verdict with a time is translated again with that
    // value. The time is when the page was opened, in hours and minutes such as 14:05.
    QString body = text(verdict.text);
    if (verdict.text == u"e2ee_checked_at")
        body = l10n::trLang(_state.locale(), verdict.text,
                            {{QStringLiteral("time"), QLocale(_state.locale()).toString(_openedAt.time(), QStringLiteral("HH:mm"))}});
    QLabel *explanation = plainTextLabel(body, TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    explanation->setAlignment(Qt::AlignHCenter);
    layout->addWidget(explanation);
    layout->addSpacing(18);

    // With no earlier identity to compare, the third step gets a label of its own.
    const bool firstSeen = _steps.result() && _steps.result()->result == PeerCheckResult::firstSeen;
    layout->addWidget(_step(0, text(QStringLiteral("e2ee_step_fetch"))));
    layout->addWidget(_step(1, text(QStringLiteral("e2ee_step_signatures"))));
    layout->addWidget(_step(2, text(firstSeen ? QStringLiteral("e2ee_step_first_seen") : QStringLiteral("e2ee_step_identity"))));
    layout->addSpacing(14);

    const auto divider = [] {
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFixedHeight(1);
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, Theme::current().color(ColorRole::outlineVariant));
        line->setPalette(palette);
        return line;
    };
    // Empty until the check has answered, and also when the answer brings no number; the button is
    // then left out.
    const std::optional<QString> number = _steps.result() ? _steps.result()->safetyNumber : std::nullopt;
    if (number) {
        layout->addWidget(divider());
        layout->addSpacing(12);
        auto *verify = new KitButton(text(verified ? QStringLiteral("verify_user_again") : QStringLiteral("verify_user_button")),
                                     verified ? KitButton::Style::outlined : KitButton::Style::filled);
        verify->setObjectName(QStringLiteral("verify-user"));
        verify->setLeadingIcon(verified ? QStringLiteral("verified_user") : QStringLiteral("how_to_reg"));
        // The page is the context, not the button: a mark set on the next page triggers a rebuild
        // here, which deletes the button while that page is still open. The number is captured by
        // value for the same reason.
        connect(verify, &QAbstractButton::clicked, this, [this, number] {
            runDetached(openUserVerification(this, _state, _userId, _name, number), lcContactCheck(), "verification: ");
        });
        layout->addWidget(verify, 0, Qt::AlignHCenter);
        layout->addSpacing(12);
    }
    layout->addWidget(divider());
    layout->addSpacing(12);
    auto *learn = new KitButton(text(QStringLiteral("e2ee_verify_learn_more")), KitButton::Style::text);
    learn->setObjectName(QStringLiteral("verify-learn-more"));
    learn->setAccent(e2eeGreen(theme));
    connect(learn, &QAbstractButton::clicked, this,
            [this] { runDetached(_learnMore(), lcContactCheck(), "learn more: "); });
    layout->addWidget(learn, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // Remembered so that the next rebuild can remove it.
    _content = content;
    _list->addWidget(content);
    // At once, not on the next turn: no blank frame between two drawings.
    if (isVisible())
        content->show();
}

QCoro::Task<> ContactVerificationPage::_learnMore() {
    // The texts live in the coroutine until the dialog has closed.
    const InfoDialog dialog{QStringLiteral("verified_user"), text(QStringLiteral("e2ee_verify_how_title")),
                            text(QStringLiteral("e2ee_verify_how")), text(QStringLiteral("ok"))};
    co_await showInfoDialog(this, dialog);
}

QCoro::Task<> openContactVerification(QWidget *context, AppState &state, qint64 userId, QString name) {
    // The check starts with the construction, before the page is shown. If showPage() finds no
    // host it deletes the page, and _check() then stops at its own pointer test.
    QWidget *page = new ContactVerificationPage(state, userId, std::move(name));
    co_await showPage(context, page);
}
