/*
 * Lays out the deletion form and runs the request from confirmation to the end of the session. The
 * button and the password field's submit both lead to start(), which launches the _delete()
 * coroutine. That one asks for confirmation, sends the password, shows the date, clears the
 * session and goes to the root route, in that order. The page can be destroyed during any of these
 * waits, so what the later steps need is copied out of it beforehand and the page itself is
 * reached through a guarded pointer.
 */
#include "screens/settings/account/delete_account_page.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/password_strength.h"
#include "widgets/settings_parts.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// The warning at the head of the page, on the error container.
class DeletionWarning : public QWidget {
public:
    explicit DeletionWarning(const QString &text) {
        const Theme &theme = Theme::current();
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(12);
        auto *icon = new QLabel;
        icon->setPixmap(toolkit::icon(QStringLiteral("warning"), theme.color(ColorRole::onErrorContainer), 24).pixmap(24, 24));
        layout->addWidget(icon, 0, Qt::AlignTop);
        QLabel *label = plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onErrorContainer);
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        layout->addWidget(label, 1);
        // These margins lie outside the coloured box: paintEvent() fills contentsRect(), which
        // leaves them out, so the box lines up with the cards below. The layout's own 16 is the
        // padding inside the box.
        setContentsMargins(SettingsCard::kMargin, 0, SettingsCard::kMargin, SettingsCard::kMargin);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::current().color(ColorRole::errorContainer));
        painter.drawRoundedRect(QRectF(contentsRect()), 12, 12);
    }
};

// One point of what the deletion removes: a small dot and the text.
QWidget *bullet(const QString &text) {
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(12);
    auto *dot = new QLabel(QStringLiteral("•"));
    dot->setAccessibleName(QString());
    QPalette palette = dot->palette();
    palette.setColor(QPalette::WindowText, Theme::current().color(ColorRole::onSurfaceVariant));
    dot->setPalette(palette);
    layout->addWidget(dot, 0, Qt::AlignTop);
    layout->addWidget(plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onSurface), 1);
    return line;
}

} // namespace

DeleteAccountPage::DeleteAccountPage(AppState &state, QWidget *parent)
    : SettingsPage(l10n::trLang(state.locale(), QStringLiteral("delete_account")), {}, {}, parent), _state(state) {
    setObjectName(QStringLiteral("delete-account-page"));
    const auto text = [&state](const char *key) { return l10n::trLang(state.locale(), QString::fromLatin1(key)); };
    QList<QWidget *> bullets;
    // The points appear in the order of this list, not of their numbers: b6 comes before b5.
    for (const char *key : {"delete_account_b1", "delete_account_b2", "delete_account_b3", "delete_account_b4",
                            "delete_account_b6", "delete_account_b5"})
        bullets.append(bullet(text(key)));
    _password = new PasswordField({.label = text("delete_account_password"), .onSubmit = [this] { start(); }});
    _password->field()->setObjectName(QStringLiteral("delete-account-password"));
    connect(_password->field(), &QLineEdit::textChanged, this, &DeleteAccountPage::refresh);
    _button = new KitButton(text("delete_account"), KitButton::Style::filled);
    _button->setObjectName(QStringLiteral("delete-account-button"));
    _button->setLeadingIcon(QStringLiteral("delete_forever"));
    const Theme &theme = Theme::current();
    _button->setAccent(theme.color(ColorRole::error), theme.color(ColorRole::onError));
    connect(_button, &QAbstractButton::clicked, this, &DeleteAccountPage::start);
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(_password);
    layout->addWidget(_button);
    setChildren({new DeletionWarning(text("delete_account_warning")),
                 new SettingsCard(bullets, {.dividers = false, .padding = 8}), new SettingsCard({form})});
    // Sets the button's first state: the field starts empty, so the button starts disabled. Later
    // changes of the text come through textChanged.
    refresh();
}

void DeleteAccountPage::refresh() {
    _button->setEnabled(!_busy && !_password->field()->text().isEmpty());
}

void DeleteAccountPage::start() {
    // Repeats the test behind the button's enabled state, because submitting from the password
    // field comes straight here and is not held back by a disabled button.
    if (_busy || _password->field()->text().isEmpty())
        return;
    runDetached(_delete(), lcSettingsPages(), "account deletion: ");
}

QCoro::Task<> DeleteAccountPage::_delete() {
    QPointer<DeleteAccountPage> self(this);
    // A copy, because the dialog text is still looked up after waits, when reading it through the
    // page might no longer be possible.
    const QString language = _state.locale();
    const auto text = [&language](const char *key) { return l10n::trLang(language, QString::fromLatin1(key)); };
    // Taken now: the way out works even when the page has gone meanwhile.
    QPointer<toolkit::Router> router = routerOf(this);
    const QString question = text("delete_account_confirm");
    const QString label = text("delete_account");
    const bool confirmed = co_await confirmDialog(this, question, label, true);
    if (!confirmed || !self)
        co_return;
    // Set only after the user has confirmed, so a cancelled dialog leaves the form as it was.
    // refresh() reads the flag and disables the button for the length of the request.
    _busy = true;
    refresh();
    _button->setText(QStringLiteral("…"));
    AppState *state = &_state;
    const QString password = _password->field()->text();
    // Captures the state pointer and a copy of the password, not the page, so the request does not
    // depend on the page while it runs.
    const std::function<QCoro::Task<std::optional<QDateTime>>()> request = [state, password] {
        return state->deleteAccount(password);
    };
    // Two levels of optional keep two answers apart. An empty outer value means the action gave no
    // result, and the form is made usable again; an outer value with an empty inner one means the
    // deletion was accepted without a date. In that case the text below gets an empty date.
    const std::optional<std::optional<QDateTime>> due = co_await runAction(this, request);
    if (!due) {
        if (self) {
            _busy = false;
            _button->setText(label);
            refresh();
        }
        co_return;
    }
    // The dialog needs the page as its parent, so it is left out when the page has gone. The steps
    // after it run all the same.
    if (self) {
        const QString date = *due ? QLocale(language).toString(due->value().toLocalTime().date(), QLocale::LongFormat)
                                  : QString();
        InfoDialog done{.icon = QStringLiteral("delete_forever"),
                        .title = label,
                        .text = l10n::trLang(language, QStringLiteral("delete_account_requested"),
                                             {{QStringLiteral("date"), date}}),
                        .button = text("ok")};
        co_await showInfoDialog(this, done);
    }
    // Goes through the copied pointer, since _state belongs to a page that may be gone. The
    // session is cleared before the router moves, so the root route is opened without the old
    // session.
    co_await state->_clearSession();
    if (router)
        router->go(QStringLiteral("/"));
}
