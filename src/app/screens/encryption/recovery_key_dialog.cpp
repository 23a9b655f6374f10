/*
 * Builds the whole dialog first and then suspends once, until the overlay host gives an answer.
 * The key is shown as selectable text, can be copied through copySecret(), and is compared with
 * the retyped part on each edit to enable the only button. That button is the only way the dialog
 * itself answers, so any answer at all means the user has confirmed.
 */
#include "screens/encryption/recovery_key_dialog.h"

#include "l10n/l10n.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/secret_clipboard.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcRecoveryKey, "velmora.screens.encryption")

namespace {

QLabel *keyText(const QString &key) {
    QLabel *label = plainTextLabel(key, TextStyle::bodyLarge, ColorRole::onSurface);
    label->setObjectName(QStringLiteral("recovery-key-text"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

} // namespace

// The key is taken by value because the coroutine goes on after the caller's expression has ended.
// The clock is only referenced, also by the copy button's handler, so it must outlive the dialog.
QCoro::Task<bool> showRecoveryKey(QWidget *context, QString key, Clock &clock) {
    OverlayHost *host = OverlayHost::of(context);
    // Checked before any widget is created, so leaving here has nothing to free.
    if (!host) {
        qCWarning(lcRecoveryKey) << "a recovery key shown where no overlay host is";
        co_return false;
    }
    const QLocale locale = context->locale();
    const auto tr = [&locale](const char *name) { return l10n::tr(locale, QString::fromLatin1(name)); };

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(plainTextLabel(tr("e2ee_recovery_title"), TextStyle::titleLarge, ColorRole::onSurface));
    column->addSpacing(16);

    auto *scrolled = new QWidget;
    auto *content = new QVBoxLayout(scrolled);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(plainTextLabel(tr("e2ee_recovery_intro"), TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    content->addSpacing(16);
    content->addWidget(keyText(key));
    auto *copy = new KitButton(tr("e2ee_recovery_copy"), KitButton::Style::text);
    copy->setObjectName(QStringLiteral("recovery-key-copy"));
    copy->setLeadingIcon(QStringLiteral("content_copy"), 18);
    QObject::connect(copy, &QAbstractButton::clicked, copy, [key, &clock] { copySecret(key, clock); });
    content->addWidget(copy, 0, Qt::AlignLeft);
    content->addSpacing(8);
    content->addWidget(plainTextLabel(tr("e2ee_recovery_confirm"), TextStyle::bodyMedium, ColorRole::onSurface));
    content->addSpacing(8);
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("recovery-key-confirm"));
    field->setAccessibleName(tr("e2ee_recovery_confirm"));
    field->setPlaceholderText(QStringLiteral("XXXX"));
    // These hints only steer on-screen keyboards and input methods; they don't change what a
    // hardware keyboard types.
    field->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    styleTextField(field);
    content->addWidget(field);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(scrolled);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which switches the widget's background fill on; otherwise the
    // content would paint its own background over the dialog's.
    scrolled->setAutoFillBackground(false);
    // Short content gets its full height and needs no scrolling; content 500 px high gets a
    // minimum of 360 and scrolls.
    scroll->setMinimumHeight(std::min(360, scrolled->sizeHint().height()));
    column->addWidget(scroll);

    auto *done = new KitButton(tr("e2ee_recovery_done"), KitButton::Style::filled);
    done->setObjectName(QStringLiteral("recovery-key-done"));
    done->setEnabled(false);
    // Runs on every edit, so the button is disabled again when a correct entry is changed.
    QObject::connect(field, &QLineEdit::textChanged, done,
                     [done, key](const QString &typed) { done->setEnabled(confirmsRecoveryKey(key, typed)); });
    QObject::connect(done, &QAbstractButton::clicked, done, [done] { OverlayHost::finish(done, true); });

    const QList<QWidget *> buttons{done};
    OverlayHost::Options options{OverlayHost::Kind::dialog, {}, context};
    options.dismissible = false;
    const std::optional<QVariant> answer = co_await host->show(dialogContent(body, buttons), options);
    // The value needs no look, since finish() is called here only with true; no value means the
    // layer went without an answer.
    co_return answer.has_value();
}
