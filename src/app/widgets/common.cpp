/*
 * Holds the helpers that screens share: snack bars reporting how an action ended, dialogs and
 * popup menus awaited as coroutines, and the look of text fields. Dialogs and menus take one path:
 * find the overlay host from a context widget, build the content, await `host->show`, and read the
 * answer handed to `OverlayHost::finish`. Where no host is found they end at once with false or
 * none. `confirmLogout` builds on `confirmDialog`, and the confirmation and info dialogs both get
 * their frame from `dialogContent`. Code after an await must allow for pages or the session state
 * having changed meanwhile.
 */
#include "widgets/common.h"

#include "l10n/l10n.h"
#include "state/signup_checks.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/elided_label.h"
#include "widgets/kit_state.h"
#include "widgets/overlay_choice_row.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;
using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcWidgets, "velmora.widgets")

QColor e2eeGreen(const Theme &theme) { return theme.dark() ? QColor(0xFF3DDC84) : QColor(0xFF18803A); }

std::optional<QString> reservedNameError(const QLocale &locale, const QString &name, const QString &key) {
    if (isReservedName(name))
        return l10n::tr(locale, key);
    return std::nullopt;
}

// Runs before the operation is awaited, so the host and the locale are taken while the context
// surely exists; the context must not be null here. Both widgets are held by QPointer, which turns
// null if they are destroyed during the wait, while the locale is a plain copy that stays usable.
ActionSnacks::ActionSnacks(QWidget *context)
    : _context(context), _host(toolkit::SnackBarHost::of(context)), _locale(context->locale()) {
    if (!_host)
        qCWarning(lcWidgets) << "an action started where no snack-bar host is";
}

void ActionSnacks::succeeded(const QString &success) const {
    if (!success.isEmpty() && _host)
        _host->show({success, 4s, {}});
}

// Unlike `succeeded`, this also needs the context to be alive: a failure is dropped once its page
// is gone, while a success is still announced. The pointer must hold an exception, since
// rethrowing a null one is undefined.
void ActionSnacks::failed(std::exception_ptr failure) const {
    if (!_context || !_host)
        return;
    QString text;
    try {
        // Rethrowing is how the stored exception's type is recovered, so that the handlers below
        // can pick the text.
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        text = l10n::trError(_locale, error);
    } catch (...) {
        // A thrown value not derived from std::exception carries nothing to translate, so it gets
        // a general message.
        text = l10n::tr(_locale, QStringLiteral("err_unknown"));
    }
    _host->show({text, 4s, Theme::current().color(ColorRole::error)});
}

// The operation is taken by value and so lives in the coroutine frame until it ends; a reference
// could dangle across the suspension. After the await the context is reached only through
// `snacks`, which notices its destruction. False covers exceptions alone: an operation that
// returns normally counts as success.
QCoro::Task<bool> runAction(QWidget *context, std::function<QCoro::Task<>()> operation, QString success) {
    const ActionSnacks snacks(context);
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        snacks.failed(failure);
        co_return false;
    }
    snacks.succeeded(success);
    co_return true;
}

// Adding the body and the buttons to the layouts makes them children of the returned widget, so
// deleting that one deletes them too. The list's order is the reading order of the row, and the
// stretch before it pushes the buttons to the far end.
QWidget *dialogContent(QWidget *body, const QList<QWidget *> &buttons) {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);
    layout->addWidget(body);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    for (QWidget *button : buttons)
        row->addWidget(button);
    layout->addLayout(row);
    return content;
}

QCoro::Task<bool> confirmDialog(QWidget *context, QString message, QString confirmLabel, bool destructive) {
    OverlayHost *host = OverlayHost::of(context);
    if (!host) {
        qCWarning(lcWidgets) << "a confirmation asked where no overlay host is";
        co_return false;
    }
    // Read before the first suspension, like everything else taken from the context, so the
    // context is not touched after the dialog closes.
    const QLocale locale = context->locale();
    const Theme &theme = Theme::current();
    auto *cancel = new KitButton(l10n::tr(locale, QStringLiteral("cancel")), KitButton::Style::text);
    cancel->setObjectName(QStringLiteral("confirm-cancel"));
    auto *confirm = new KitButton(confirmLabel.isEmpty() ? l10n::tr(locale, QStringLiteral("confirm")) : confirmLabel,
                                  KitButton::Style::filled);
    confirm->setObjectName(QStringLiteral("confirm-ok"));
    if (destructive)
        confirm->setAccent(theme.color(ColorRole::error), theme.color(ColorRole::onError));
    // Each button is also the context object of its own connection, so the captured pointer cannot
    // outlive the button. `finish` gets the button itself, a widget inside the shown content.
    QObject::connect(cancel, &QAbstractButton::clicked, cancel, [cancel] { OverlayHost::finish(cancel, false); });
    QObject::connect(confirm, &QAbstractButton::clicked, confirm, [confirm] { OverlayHost::finish(confirm, true); });
    QWidget *content = dialogContent(plainTextLabel(message, TextStyle::bodyMedium, ColorRole::onSurfaceVariant), {cancel, confirm});
    const OverlayHost::Options options{OverlayHost::Kind::dialog, {}, nullptr};
    const auto answer = co_await host->show(content, options);
    // An empty optional, as well as an invalid variant, counts as no, so only the confirm button's
    // true lets the caller go on.
    co_return answer && answer->toBool();
}

QCoro::Task<> confirmLogout(QWidget *context) {
    KitState *state = KitState::current();
    if (!state)
        co_return;
    const QLocale locale = context->locale();
    const QString message =
        l10n::tr(locale, state->e2eeReady() ? QStringLiteral("logout_confirm_keys") : QStringLiteral("logout_confirm"));
    const QString label = l10n::tr(locale, QStringLiteral("logout"));
    const bool confirmed = co_await confirmDialog(context, message, label, true);
    // The session state may have been replaced or removed while the dialog was open. Comparing
    // pointers first means `state` is dereferenced again only if it is still the current one;
    // otherwise the confirmation is dropped.
    if (confirmed && KitState::current() == state)
        co_await state->logout();
}

namespace {

// A menu row: the icon, then the label, which wraps within the menu's width.
class MenuRow : public OverlayChoiceRow {
public:
    // The icon is aligned to the top so that it stays beside the first line when the label wraps.
    // With the label at its limit of 260, a row needs 12 + 22 + 12 + 260 + 16 = 322 px. The
    // accessible name is set on the row because the row, not the label, is what gets chosen.
    MenuRow(const QVariant &value, const QString &icon, const QString &label, bool danger) : OverlayChoiceRow(value) {
        const Theme &theme = Theme::current();
        const QColor iconColor = danger ? theme.color(ColorRole::error) : theme.color(ColorRole::onSurfaceVariant);
        setAccessibleName(label);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 8, 16, 8);
        layout->setSpacing(12);
        auto *glyph = new QLabel;
        glyph->setPixmap(toolkit::icon(icon, iconColor, 22).pixmap(22, 22));
        glyph->setFixedSize(22, 22);
        layout->addWidget(glyph, 0, Qt::AlignTop);
        auto *text = plainTextLabel(label, TextStyle::bodyLarge, danger ? ColorRole::error : ColorRole::onSurface);
        text->setMaximumWidth(260);
        layout->addWidget(text, 1);
    }
};

} // namespace

QWidget *iconMenuItem(QWidget *, const QVariant &value, const QString &icon, const QString &label, bool danger) {
    return new MenuRow(value, icon, label, danger);
}

QCoro::Task<std::optional<QVariant>> showMenu(QWidget *context, QPoint at, const QList<QWidget *> &items) {
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return std::nullopt;
    auto *menu = new QWidget;
    auto *layout = new QVBoxLayout(menu);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    for (QWidget *item : items)
        layout->addWidget(item);
    // `at` is in the context's coordinates, but the anchor is in those of the host's parent
    // widget. `mapTo` requires that parent to be an ancestor of the context.
    const QPoint anchor = context->mapTo(host->parentWidget(), at);
    const OverlayHost::Options options{OverlayHost::Kind::menu, anchor, context};
    auto chosen = co_await host->show(menu, options);
    co_return chosen;
}

// Drops the answer, for callers whose dialog has nothing to decide.
QCoro::Task<> showInfoDialog(QWidget *context, InfoDialog dialog) { co_await askInfoDialog(context, std::move(dialog)); }

QCoro::Task<bool> askInfoDialog(QWidget *context, InfoDialog dialog) {
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return false;
    const Theme &theme = Theme::current();
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto *icon = new QLabel;
    icon->setPixmap(toolkit::icon(dialog.icon, dialog.iconColor.isValid() ? dialog.iconColor : theme.color(ColorRole::secondary), 24).pixmap(24, 24));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = plainTextLabel(dialog.title, TextStyle::titleLarge, ColorRole::onSurface);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The label follows the viewport's width and wraps to it, which is why no horizontal scroll
    // bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *text = plainTextLabel(dialog.text, TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    scroll->setWidget(text);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after `setWidget`, which turns background filling on for the widget it receives;
    // set earlier, the label would cover the dialog's surface.
    text->setAutoFillBackground(false);
    // Measures the text wrapped at 440 px and caps the result at 320: a text 90 px high asks for
    // 90 and shows whole, one of 500 px asks for 320 and can scroll.
    scroll->setMinimumHeight(std::min(320, text->heightForWidth(440)));
    layout->addWidget(scroll);
    QList<QWidget *> buttons;
    if (!dialog.action.isEmpty()) {
        auto *action = new KitButton(dialog.action, KitButton::Style::text);
        action->setObjectName(QStringLiteral("info-action"));
        QObject::connect(action, &QAbstractButton::clicked, action, [action] { OverlayHost::finish(action, true); });
        buttons.append(action);
    }
    // Alone, the closing button is a plain text button; beside an action it becomes the filled
    // one. It answers false either way, so true can only mean the action.
    auto *ok = new KitButton(dialog.button, dialog.action.isEmpty() ? KitButton::Style::text : KitButton::Style::filled);
    ok->setObjectName(QStringLiteral("info-ok"));
    QObject::connect(ok, &QAbstractButton::clicked, ok, [ok] { OverlayHost::finish(ok, false); });
    buttons.append(ok);
    QWidget *content = dialogContent(body, buttons);
    const OverlayHost::Options options{OverlayHost::Kind::dialog, {}, nullptr};
    const std::optional<QVariant> answer = co_await host->show(content, options);
    co_return answer && answer->toBool();
}

// Takes the child over as its own. The size policy declares height-for-width, in line with
// `hasHeightForWidth`, because wrapped text grows taller as the page gets narrower.
PageBody::PageBody(QWidget *child, int maxWidth, QWidget *parent) : QWidget(parent), _child(child), _maxWidth(maxWidth) {
    child->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Caps the width just as `resizeEvent` does, so the height promised to the layout matches the
// width the child really gets. With a maximum of 600, a width of 900 is measured at 600. A child
// whose height does not depend on width answers with its size hint.
int PageBody::childHeight(int width) const {
    const int w = std::min(width, _maxWidth);
    return _child->hasHeightForWidth() ? _child->heightForWidth(w) : _child->sizeHint().height();
}

QSize PageBody::sizeHint() const {
    // A child without a layout or hint of its own may report a width of -1, which becomes 0 here.
    const int w = std::min(_maxWidth, std::max(_child->sizeHint().width(), 0));
    return {w, childHeight(w)};
}

// The minimum height of 0 lets a surrounding layout shrink the body below the child's height.
QSize PageBody::minimumSizeHint() const { return {std::min(_maxWidth, _child->minimumSizeHint().width()), 0}; }

int PageBody::heightForWidth(int width) const { return childHeight(width); }

void PageBody::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int w = std::min(width(), _maxWidth);
    // Centres what is left over: at 1000 wide with a maximum of 600 the child starts at 200, while
    // at 400 it starts at 0 and fills the width. It is given the full height.
    _child->setGeometry((width() - w) / 2, 0, w, height());
}

// The same lambda runs once now and again on every theme change. The field is the connection's
// context object, so the updates stop when it is destroyed.
void styleTextField(QLineEdit *field) {
    const auto apply = [field] {
        const Theme &theme = Theme::current();
        field->setFont(theme.font(TextStyle::bodyLarge));
        // Border and padding add up to 13 px in both states, 1 + 12 and 2 + 11, so the text does
        // not shift when the field gains focus.
        field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 12px 12px;"
                                            " background: transparent; selection-background-color: %2; }"
                                            "QLineEdit:focus { border: 2px solid %2; padding: 11px 11px; }")
                                 .arg(theme.color(ColorRole::outline).name(), theme.color(ColorRole::primary).name()));
        // Through the palette, not the style sheet: a style sheet's colour
        // would make the placeholder that colour at half strength, too faint.
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, theme.color(ColorRole::onSurface));
        palette.setColor(QPalette::PlaceholderText, theme.color(ColorRole::onSurfaceVariant));
        field->setPalette(palette);
    };
    apply();
    QObject::connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, field, apply);
}

// Works on the tool buttons that QLineEdit creates for its actions. Tooltips are read once, so a
// tooltip changed later needs another call.
void nameFieldIcons(QLineEdit *field) {
    for (QToolButton *button : field->findChildren<QToolButton *>()) {
        const QAction *action = button->defaultAction();
        // A button without a default action has no tooltip to judge by and is left as it is.
        if (!action)
            continue;
        if (action->toolTip().isEmpty())
            toolkit::hideFromAccessibility(button);
        else
            button->setAccessibleName(action->toolTip());
    }
}
