/*
 * Shows whether a contact is marked verified and lets the user compare the safety number as a QR
 * code or as digits. The main page draws itself, starts a key check when it was given no number,
 * and opens the two comparison pages from its cards. The mark itself is kept behind E2EEService:
 * the buttons only start markVerified, and the pages redraw when AppState emits changed. Each
 * rebuild first compares the new state with the one last drawn, and swaps in a whole new content
 * widget only when they differ.
 */
#include "screens/encryption/user_verification_page.h"

#include "api/detached.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/auth/form_parts.h"
#include "screens/encryption/contact_verification_page.h"
#include "screens/encryption/e2ee_page_parts.h"
#include "state/app_state.h"
#include "toolkit/color/legible.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/qr_code.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcUserVerification, "velmora.screens.encryption.verify")

namespace {

// Goes through legibleOn against the surface colour before it is used as a text colour.
const QColor amber(0xB2, 0x6A, 0x00);

QString trName(const QString &language, const char *key, const QString &name) {
    return l10n::trLang(language, QString::fromLatin1(key), {{QStringLiteral("name"), name}});
}

QLabel *centredText(const QString &text, TextStyle style, ColorRole role) {
    QLabel *label = plainTextLabel(text, style, role);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// Gives the page a bar over a scrolling body of limited width, and hands the body's layout back
// through list for the caller to fill. The page must not have a layout yet, because one is
// installed here.
QWidget *column(QWidget *page, const QString &title, int maxWidth, QVBoxLayout **list) {
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(pageBar(page, title));
    auto *body = new QWidget;
    *list = new QVBoxLayout(body);
    (*list)->setContentsMargins(16, 16, 16, 24);
    outer->addWidget(new CentredScroll(body, maxWidth), 1);
    return body;
}

// Swaps the drawn content for next and records it in content, so the following call knows what to
// remove. On the first call content is null and next is simply added.
void replace(QVBoxLayout *list, QPointer<QWidget> &content, QWidget *next) {
    if (content) {
        // The old content leaves the screen and the layout at once, so both are never seen
        // together. Its deletion waits for the event loop, because a rebuild may run while a
        // button inside it is still delivering its click.
        content->hide();
        content->setParent(nullptr);
        content->deleteLater();
    }
    content = next;
    list->addWidget(next);
    // At once, not on the next turn: no blank frame between two drawings.
    if (list->parentWidget() && list->parentWidget()->isVisible())
        next->show();
}

// A card that acts as a whole: a round badge, a title over a description, a chevron.
class ChoiceCard : public QAbstractButton {
public:
    ChoiceCard(const QString &icon, const QString &title, const QString &description) {
        const Theme &theme = Theme::current();
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // paintEvent does not draw this text; the heading label shows it.
        setText(title);
        setAccessibleName(title);
        setAccessibleDescription(description);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 16, 12, 16);
        row->setSpacing(16);
        auto *badge = new QLabel;
        // 88 device pixels at ratio 2 make a 44 px badge, so the painter below works in 44 px
        // coordinates. The 24 px icon starts at (44 - 24) / 2 = 10.
        QPixmap disc(88, 88);
        disc.setDevicePixelRatio(2);
        disc.fill(Qt::transparent);
        {
            // The block ends the painter before the pixmap is handed to the label; a pixmap should
            // not be copied while it is being painted on.
            QPainter painter(&disc);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor tint = e2eeGreen(theme);
            tint.setAlphaF(0.15);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawEllipse(QRectF(0, 0, 44, 44));
            toolkit::paintIcon(painter, QRectF(10, 10, 24, 24), icon, e2eeGreen(theme));
        }
        badge->setPixmap(disc);
        badge->setFixedSize(44, 44);
        row->addWidget(badge, 0, Qt::AlignVCenter);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        QLabel *heading = plainTextLabel(title, TextStyle::titleMedium, ColorRole::onSurface);
        QFont font = heading->font();
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        lines->addWidget(heading);
        lines->addWidget(plainTextLabel(description, TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
        row->addLayout(lines, 1);
        auto *chevron = new QLabel;
        chevron->setPixmap(toolkit::icon(QStringLiteral("chevron_right"), theme.color(ColorRole::onSurfaceVariant), 24).pixmap(24, 24));
        row->addWidget(chevron, 0, Qt::AlignVCenter);
        // The card takes every click.
        for (QLabel *label : findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The labels in the layout decide the size, as the card itself paints only a background.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 18, 18);
        const Theme &theme = Theme::current();
        painter.fillPath(shape, theme.color(ColorRole::surfaceContainerHigh));
        // Keyboard focus gets the same overlay as the mouse pointer, and a press doubles its
        // strength from 0.06 to 0.12.
        if (underMouse() || hasFocus()) {
            QColor overlay = theme.color(ColorRole::onSurface);
            overlay.setAlphaF(isDown() ? 0.12 : 0.06);
            painter.fillPath(shape, overlay);
        }
    }
};

// The groups of a safety number flowing in centred lines: 18 px between
// groups, 12 between lines. A screen reader reads it as a label of the digits.
class NumberGroups : public QLabel {
public:
    // Empty parts are skipped, so doubled or trailing spaces make no blank groups: "12345  67890"
    // gives two groups.
    explicit NumberGroups(const QString &number) : _groups(number.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        setObjectName(QStringLiteral("safety-number"));
        setTextFormat(Qt::PlainText);
        setText(_groups.join(QLatin1Char(' ')));
        // Kept in a member instead of being set on the label, because measuring and painting must
        // both use this same font for the lines to fit.
        _font = QFont(QStringLiteral("monospace"));
        _font.setStyleHint(QFont::Monospace);
        _font.setPixelSize(Theme::current().font(TextStyle::titleLarge).pixelSize());
        // The 2 px after each character count in horizontalAdvance, so groupWidth includes them.
        _font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    bool hasHeightForWidth() const override { return true; }
    // Twelve groups at four per line make 3 lines, so the height is three line heights plus 2 * 12
    // = 24 px of gaps. Without groups there are no lines, and max keeps the gap part from becoming
    // -12.
    int heightForWidth(int width) const override {
        const int lines = int(linesFor(width).size());
        return lines * lineHeight() + std::max(0, lines - 1) * 12;
    }
    // Prefers the width of four groups with the three gaps between them, and the height that
    // follows from it.
    QSize sizeHint() const override { return {groupWidth() * 4 + 18 * 3, heightForWidth(groupWidth() * 4 + 18 * 3)}; }
    // Can shrink to one group per line, which is also the least linesFor will place.
    QSize minimumSizeHint() const override { return {groupWidth(), heightForWidth(groupWidth())}; }

protected:
    // Breaks the lines with the same linesFor as heightForWidth, so the drawn rows match the
    // height the layout reserved.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setFont(_font);
        painter.setPen(Theme::current().color(ColorRole::onSurface));
        int y = 0;
        for (const QStringList &line : linesFor(width())) {
            // Each line is centred by its own width, so a short last line sits in the middle. Four
            // groups of 80 px take 4 * 80 + 3 * 18 = 374 px and start at x = 13 in a width of 400.
            const int lineWidth = int(line.size()) * groupWidth() + (int(line.size()) - 1) * 18;
            int x = (width() - lineWidth) / 2;
            for (const QString &group : line) {
                painter.drawText(QRect(x, y, groupWidth(), lineHeight()), Qt::AlignCenter, group);
                x += groupWidth() + 18;
            }
            y += lineHeight() + 12;
        }
    }

private:
    // Room for five digits plus 2 px. Every group is drawn in a box of this width, so the flow
    // relies on groups of at most five digits.
    int groupWidth() const { return QFontMetrics(_font).horizontalAdvance(QStringLiteral("00000")) + 2; }
    int lineHeight() const { return QFontMetrics(_font).height(); }
    QList<QStringList> linesFor(int width) const {
        // n groups need only n - 1 gaps, so one gap is added to the width before dividing by group
        // plus gap. With groups of 80 px, 374 px hold (374 + 18) / 98 = 4, and 373 px hold 3. The
        // minimum of 1 also keeps the loop below moving, since a step of 0 would never end.
        const int perLine = std::max(1, (width + 18) / (groupWidth() + 18));
        QList<QStringList> lines;
        // mid stops at the end of the list, so the last line may be shorter: ten groups at four
        // per line give 4, 4 and 2.
        for (int i = 0; i < _groups.size(); i += perLine)
            lines.append(_groups.mid(i, perLine));
        return lines;
    }

    QStringList _groups;
    QFont _font;
};

// A white panel with rounded corners, in the light and the dark theme alike.
class WhitePanel : public QWidget {
public:
    explicit WhitePanel(qreal radius) : _radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), _radius, _radius);
        painter.fillPath(shape, Qt::white);
    }

private:
    qreal _radius;
};

} // namespace

QString safetyQr(const QString &number) {
    QString digits = number;
    // Only spaces are removed: "12345 67890" adds "1234567890" after the prefix.
    digits.remove(QLatin1Char(' '));
    return QStringLiteral("quorel-safety:1:") + digits;
}

UserVerificationPage::UserVerificationPage(AppState &state, qint64 userId, QString name, std::optional<QString> number,
                                           QWidget *parent)
    : QWidget(parent), _state(state), _userId(userId), _name(std::move(name)), _number(std::move(number)) {
    setObjectName(QStringLiteral("user-verification"));
    setLocale(QLocale(state.locale()));
    // Must come before rebuild, which adds its content to the _list set here.
    column(this, trName(state.locale(), "verify_user_title", _name), 560, &_list);
    connect(&state, &AppState::changed, this, &UserVerificationPage::rebuild);
    rebuild();
    // Started after the first rebuild, so the progress ring is already in place while the check
    // runs. A number given by the caller is used without a check.
    if (!_number)
        runDetached(_check(), lcUserVerification(), "verification check: ");
}

QString UserVerificationPage::text(const char *key) const { return trName(_state.locale(), key, _name); }

// Checks the contact's keys once, turns the outcome into _number and _failed, and then redraws.
QCoro::Task<> UserVerificationPage::_check() {
    // The page may be closed while the check is awaited. After the co_await no member may be
    // touched until self has been tested.
    QPointer<UserVerificationPage> self(this);
    E2EEService &e2ee = _state.e2ee();
    const qint64 userId = _userId;
    // Stays empty when checkPeer throws, which is how an error is told apart from a result below.
    std::optional<PeerCheck> check;
    try {
        check = co_await e2ee.checkPeer(userId);
    } catch (const std::exception &error) {
        qCInfo(lcUserVerification) << "the check of a contact's keys failed:" << error.what();
    }
    if (!self)
        co_return;
    if (check) {
        _number = check->safetyNumber;
        // A number alone is not enough: with a changed or invalid result the check counts as
        // failed, and the comparison cards are not offered.
        _failed = !_number || check->result == PeerCheckResult::changed || check->result == PeerCheckResult::invalid;
    } else {
        _failed = true;
    }
    // Both fields are set by now, and rebuild reads them to decide what to draw.
    rebuild();
}

// Draws one of three bodies under the avatar and status: the retry button after a failure, a
// progress ring while there is no number, or the comparison cards.
void UserVerificationPage::rebuild() {
    const Theme &theme = Theme::current();
    const bool verified = _state.e2ee().isVerified(_userId);
    // It is enough to record whether a number exists, not which one: the number is set at most
    // once after construction, by _check. AppState may emit changed for unrelated reasons, and
    // those calls end at the comparison below.
    const Drawn drawn{verified, _failed, _number.has_value(), _state.locale()};
    if (_drawn == drawn)
        return;
    _drawn = drawn;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    AvatarSpec spec;
    spec.name = _name;
    spec.radius = 40;
    spec.userId = _userId;
    spec.verified = verified;
    layout->addWidget(new Avatar(spec), 0, Qt::AlignHCenter);
    QLabel *status = centredText(text(verified ? "contact_verified" : "verify_user_status_no"), TextStyle::titleMedium,
                                 ColorRole::onSurface);
    status->setObjectName(QStringLiteral("verify-status"));
    QFont font = status->font();
    font.setWeight(QFont::DemiBold);
    status->setFont(font);
    QPalette palette = status->palette();
    // Colours this one label through its palette, overriding the role it was created with.
    palette.setColor(QPalette::WindowText,
                     verified ? e2eeGreen(theme) : toolkit::legibleOn(amber, theme.color(ColorRole::surface)));
    status->setPalette(palette);
    layout->addWidget(status);
    layout->addWidget(centredText(text("verify_user_intro"), TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    layout->addSpacing(8);
    // Tested before the number, because a failed check may have left one in _number.
    if (_failed) {
        layout->addWidget(centredText(text("e2ee_verify_error"), TextStyle::bodyMedium, ColorRole::onSurface));
        auto *again = new KitButton(text("e2ee_verify_title"), KitButton::Style::outlined);
        again->setObjectName(QStringLiteral("verify-check-again"));
        connect(again, &QAbstractButton::clicked, this, [this] {
            // This page gives way to the full check.
            QWidget *context = window();
            // Everything the full check needs is copied before finish closes this page. The call
            // after it uses only these locals, never a member.
            AppState &state = _state;
            const qint64 userId = _userId;
            const QString name = _name;
            toolkit::OverlayHost::finish(this, {});
            runDetached(openContactVerification(context, state, userId, name), lcUserVerification(), "contact check: ");
        });
        layout->addWidget(again, 0, Qt::AlignHCenter);
    } else if (!_number) {
        auto *waiting = new ProgressRing(theme.color(ColorRole::primary));
        waiting->setFixedSize(36, 36);
        layout->addWidget(waiting, 0, Qt::AlignHCenter);
    } else {
        const QString language = _state.locale();
        // The click handlers capture this copy, so the page they open shows the number these cards
        // were drawn for. The language is captured too; a change of language redraws the cards
        // with new handlers.
        const QString number = *_number;
        auto *qr = new ChoiceCard(QStringLiteral("qr_code_2"), text("verify_qr_title"), text("verify_qr_desc"));
        qr->setObjectName(QStringLiteral("verify-qr"));
        connect(qr, &QAbstractButton::clicked, this, [this, language, number] {
            QWidget *page = new QrVerifyPage(language, _name, number);
            runDetached(showPage(this, page), lcUserVerification(), "qr page: ");
        });
        layout->addWidget(qr);
        auto *digits = new ChoiceCard(QStringLiteral("pin"), text("verify_number_title"), text("verify_number_desc"));
        digits->setObjectName(QStringLiteral("verify-number"));
        connect(digits, &QAbstractButton::clicked, this, [this, number] {
            // Needs the state and the user id, unlike the QR page, because the mark can be set and
            // cleared there.
            QWidget *page = new NumberPage(_state, _userId, _name, number);
            runDetached(showPage(this, page), lcUserVerification(), "number page: ");
        });
        layout->addWidget(digits);
        // Only clearing the mark is offered here; setting it is left to the number page, next to
        // the digits.
        if (verified) {
            layout->addSpacing(8);
            auto *unmark = new KitButton(text("e2ee_unmark_verified"), KitButton::Style::text);
            unmark->setObjectName(QStringLiteral("verify-unmark"));
            connect(unmark, &QAbstractButton::clicked, this, [this] {
                E2EEService &e2ee = _state.e2ee();
                const qint64 userId = _userId;
                // Nothing is redrawn here: the button and status change when AppState reports the
                // new mark.
                runDetached(e2ee.markVerified(userId, false), lcUserVerification(), "unmark: ");
            });
            layout->addWidget(unmark, 0, Qt::AlignHCenter);
        }
    }
    layout->addStretch(1);
    // Last, so the old content stays in place until the new one is complete.
    replace(_list, _content, content);
}

// Built once from plain strings: it holds no state and does not redraw.
QrVerifyPage::QrVerifyPage(const QString &language, const QString &name, const QString &number, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("qr-verify-page"));
    QVBoxLayout *list = nullptr;
    column(this, l10n::trLang(language, QStringLiteral("e2ee_qr_title")), 560, &list);
    list->setSpacing(16);
    list->addWidget(centredText(trName(language, "e2ee_qr_intro", name), TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    // White around the code in both themes.
    auto *panel = new WhitePanel(16);
    panel->setObjectName(QStringLiteral("safety-qr-panel"));
    // 16 px of white on each side of the 240 px code: 240 + 32 = 272. The panel has no layout, so
    // the move to (16, 16) below must match this margin.
    panel->setFixedSize(240 + 32, 240 + 32);
    auto *code = new QrCodeView(safetyQr(number), 240, 0, panel);
    code->setObjectName(QStringLiteral("safety-qr"));
    code->setAccessibleName(l10n::trLang(language, QStringLiteral("e2ee_qr_title")));
    code->move(16, 16);
    list->addWidget(panel, 0, Qt::AlignHCenter);
    list->addStretch(1);
}

NumberPage::NumberPage(AppState &state, qint64 userId, QString name, QString number, QWidget *parent)
    : QWidget(parent), _state(state), _userId(userId), _name(std::move(name)), _number(std::move(number)) {
    setObjectName(QStringLiteral("number-page"));
    column(this, l10n::trLang(state.locale(), QStringLiteral("e2ee_compare_number")), 560, &_list);
    connect(&state, &AppState::changed, this, &NumberPage::rebuild);
    rebuild();
}

void NumberPage::rebuild() {
    const bool verified = _state.e2ee().isVerified(_userId);
    // _drawnVerified starts empty, and an empty optional never equals a bool, so the first call
    // always draws.
    if (_drawnVerified == verified)
        return;
    _drawnVerified = verified;
    const Theme &theme = Theme::current();
    const QString language = _state.locale();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(centredText(trName(language, "e2ee_verify_intro", _name), TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    layout->addWidget(new NumberGroups(_number));
    auto *statusRow = new QWidget;
    auto *row = new QHBoxLayout(statusRow);
    row->setContentsMargins(0, 0, 0, 0);
    // This stretch and the one after the text keep the icon and its label together in the middle.
    row->addStretch(1);
    auto *icon = new QLabel;
    icon->setPixmap(toolkit::icon(verified ? QStringLiteral("verified_user") : QStringLiteral("gpp_maybe"),
                                  verified ? e2eeGreen(theme) : theme.color(ColorRole::onSurface), 22)
                        .pixmap(22, 22));
    row->addWidget(icon);
    QLabel *said = plainTextLabel(l10n::trLang(language, verified ? QStringLiteral("e2ee_verified") : QStringLiteral("e2ee_not_verified")),
                                  TextStyle::bodyLarge, ColorRole::onSurface);
    said->setObjectName(QStringLiteral("verify-mark-state"));
    said->setWordWrap(false);
    row->addWidget(said);
    row->addStretch(1);
    layout->addWidget(statusRow);
    auto *act = new KitButton(l10n::trLang(language, verified ? QStringLiteral("e2ee_unmark_verified") : QStringLiteral("e2ee_mark_verified")),
                              verified ? KitButton::Style::outlined : KitButton::Style::filled);
    act->setObjectName(verified ? QStringLiteral("verify-unmark") : QStringLiteral("verify-mark"));
    if (!verified)
        act->setLeadingIcon(QStringLiteral("verified_user"));
    // verified is captured as drawn, so a click asks for the opposite of what the button showed,
    // even if the mark has changed since.
    connect(act, &QAbstractButton::clicked, this, [this, verified] {
        E2EEService &e2ee = _state.e2ee();
        const qint64 userId = _userId;
        runDetached(e2ee.markVerified(userId, !verified), lcUserVerification(), "verification mark: ");
    });
    layout->addWidget(act, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    replace(_list, _content, content);
}

// Name and number are taken by value, so they belong to the coroutine and not to the caller. The
// page keeps only a reference to state, which must outlive it.
QCoro::Task<> openUserVerification(QWidget *context, AppState &state, qint64 userId, QString name,
                                   std::optional<QString> number) {
    QWidget *page = new UserVerificationPage(state, userId, std::move(name), std::move(number));
    co_await showPage(context, page);
}
