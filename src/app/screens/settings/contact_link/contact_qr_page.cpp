/*
 * Shows the user's contact link as a QR code, with rows to share, copy and renew it. The
 * constructor draws the page without a link and queues _load(), which sets `_link` or `_failed`
 * and calls refresh() to rebuild the cards from them. _renew() asks for confirmation and runs
 * _load() again; _share() and _copy() use the link already held. The rows are there from the
 * start, so these three actions return at once while `_link` is empty.
 */
#include "screens/settings/contact_link/contact_qr_page.h"

#include "api/detached.h"
#include "api/me.h"
#include "l10n/l10n.h"
#include "platform/external_activity.h"
#include "platform/save_and_share.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/common.h"
#include "widgets/qr_code.h"
#include "widgets/settings_card.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcContactQr, "velmora.screens.settings.qr")

namespace {

constexpr int kCodeSide = 220;

// The white rounded box that holds the code, or what stands in for it.
class ContactQrBox : public QWidget {
public:
    explicit ContactQrBox(QWidget *inside) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        // The code, the failure icon and the progress bar's holder get the same size, so the box
        // keeps asking for 244 on a side (220 and two margins of 12) as one replaces another.
        inside->setFixedSize(kCodeSide, kCodeSide);
        layout->addWidget(inside);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

// The box fixes the size of its direct child to 220 by 220; the holder takes that size, so the
// progress bar keeps its height of 6.
QWidget *centredIn(QWidget *child) {
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(child, 0, Qt::AlignCenter);
    return holder;
}

} // namespace

ContactQrPage::ContactQrPage(AppState &state, QWidget *parent)
    : SettingsPage(l10n::tr(QLocale(), QStringLiteral("qr_code")), {}, {}, parent), _state(state) {
    setObjectName(QStringLiteral("contact-qr-page"));
    _loading = true;
    refresh();
    // Loaded after the first frame.
    QTimer::singleShot(0, this, [this] { runDetached([](ContactQrPage *page) -> QCoro::Task<> {
        // The page is passed as an argument, which the coroutine's frame copies; a capture would
        // be gone with the temporary lambda after the first wait. The wrapper also drops the bool
        // that _load() returns.
        co_await page->_load(false);
    }(this), lcContactQr(), "load: "); });
}

// Gives true when a link was obtained and the page still exists, which _renew() needs before it
// reports success.
QCoro::Task<bool> ContactQrPage::_load(bool renew) {
    const QPointer<ContactQrPage> self(this);
    AppState *state = &_state;
    _loading = true;
    const std::function<QCoro::Task<std::optional<QString>>()> ask = [state, renew]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> link = co_await state->contactLink(renew);
        // A user who never had a link gets one made.
        if (!link)
            link = co_await state->contactLink(true);
        co_return link;
    };
    // The outer optional is empty when the action gave no answer, the inner one when the answer
    // holds no link.
    const std::optional<std::optional<QString>> answer = co_await runAction<std::optional<QString>>(this, ask);
    if (!self)
        co_return false;
    _loading = false;
    const bool produced = answer && *answer;
    if (produced)
        _link = **answer;
    // A failed renewal keeps the earlier link and its code on show; the failure icon appears only
    // when there is no link at all.
    _failed = !produced && !_link;
    refresh();
    co_return produced;
}

QCoro::Task<> ContactQrPage::_renew() {
    if (!_link)
        co_return;
    const QPointer<ContactQrPage> self(this);
    const QLocale language = locale();
    const bool confirmed = co_await confirmDialog(this, l10n::tr(language, QStringLiteral("qr_reset_confirm")),
                                                  l10n::tr(language, QStringLiteral("qr_reset")));
    // The page may be closed while the dialog waits, so both are checked before anything is reset.
    if (!confirmed || !self)
        co_return;
    const bool renewed = co_await _load(true);
    if (self && renewed)
        showSnack(QStringLiteral("qr_reset_done"));
}

QCoro::Task<> ContactQrPage::_share() {
    if (!_link)
        co_return;
    ShareRequest request;
    request.text = _link;
    // The origin is the share row's rectangle in its window's coordinates; without a visible row
    // it stays at its default.
    if (_shareRow && _shareRow->isVisible())
        request.origin = QRect(_shareRow->mapTo(_shareRow->window(), QPoint()), _shareRow->size());
    // The lambda holds its own copy of the request and lives in this coroutine's frame until the
    // run ends, so a rebuild of the rows meanwhile does not matter.
    const auto offer = [request]() -> QCoro::Task<> { co_await ShareSheet::instance().share(request); };
    co_await ExternalActivity::instance().run(offer);
}

void ContactQrPage::_copy() {
    if (!_link)
        return;
    QGuiApplication::clipboard()->setText(*_link);
    showSnack(QStringLiteral("copied"));
}

void ContactQrPage::showSnack(const QString &key) {
    if (toolkit::SnackBarHost *host = toolkit::SnackBarHost::of(this))
        host->show({l10n::tr(locale(), key)});
}

void ContactQrPage::refresh() {
    setChildren({codeCard(), actionsCard(),
                 new SettingsNote(l10n::tr(locale(), QStringLiteral("qr_code_note")))});
}

QWidget *ContactQrPage::codeCard() {
    const QLocale language = locale();
    const Theme &theme = Theme::current();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(12);
    // While the state has no user to give, the name is empty and the avatar gets no id.
    const QString name = _state.me() ? _state.me()->displayName : QString();
    AvatarSpec avatar;
    avatar.name = name;
    avatar.radius = 28;
    avatar.userId = _state.me() ? std::optional(_state.me()->id) : std::nullopt;
    column->addWidget(new Avatar(avatar), 0, Qt::AlignHCenter);
    QLabel *nameLabel = plainTextLabel(name, TextStyle::titleMedium, ColorRole::onSurface);
    QFont font = nameLabel->font();
    font.setWeight(QFont::DemiBold);
    nameLabel->setFont(font);
    nameLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(nameLabel);

    QWidget *inside = nullptr;
    // With neither a link nor a failure the answer is still awaited, so the last branch shows a
    // busy bar.
    if (_link) {
        auto *code = new QrCodeView(*_link, kCodeSide, 0);
        code->setObjectName(QStringLiteral("qr-code"));
        code->setAccessibleName(l10n::tr(language, QStringLiteral("qr_code")));
        inside = code;
    } else if (_failed) {
        auto *icon = new QLabel;
        icon->setObjectName(QStringLiteral("qr-failed"));
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(toolkit::icon(QStringLiteral("qr_code"), theme.color(ColorRole::outline), 64).pixmap(64, 64));
        icon->setAccessibleName(l10n::tr(language, QStringLiteral("qr_code")));
        inside = icon;
    } else {
        auto *progress = new QProgressBar;
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(6);
        progress->setAccessibleName(l10n::tr(language, QStringLiteral("qr_code")));
        inside = centredIn(progress);
    }
    column->addWidget(new ContactQrBox(inside), 0, Qt::AlignHCenter);
    QLabel *intro = plainTextLabel(l10n::tr(language, QStringLiteral("qr_code_intro")), TextStyle::bodyMedium,
                                   ColorRole::onSurfaceVariant);
    intro->setAlignment(Qt::AlignHCenter);
    intro->setWordWrap(true);
    column->addWidget(intro);
    return new SettingsCard({body}, SettingsCard::Options{0, false});
}

QWidget *ContactQrPage::actionsCard() {
    const QLocale language = locale();
    // The key serves twice: `qr_share` gives the title and, with dashes, the object name
    // `qr-share`.
    const auto row = [&language](const char *key, const char *icon, std::function<void()> onTap) {
        SettingsRow::Options options;
        options.icon = QString::fromLatin1(icon);
        options.title = l10n::tr(language, QString::fromLatin1(key));
        options.onTap = std::move(onTap);
        auto *made = new SettingsRow(std::move(options));
        made->setObjectName(QString::fromLatin1(key).replace(u'_', u'-'));
        return made;
    };
    // Kept for _share(), which reads its place in the window; each refresh replaces it with the
    // new row.
    _shareRow = row("qr_share", "share", [this] { runDetached(_share(), lcContactQr(), "share: "); });
    return new SettingsCard({_shareRow, row("qr_copy", "content_copy", [this] { _copy(); }),
                             row("qr_reset", "refresh", [this] { runDetached(_renew(), lcContactQr(), "renew: "); })});
}
