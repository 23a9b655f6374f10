/*
 * Runs the service check and shows its outcome. A check fetches the status document, then sends a
 * series of pings, and stores what it learns in members that the show functions read; those
 * functions never fetch anything themselves. Members therefore have to be updated before the
 * matching show call. The state, the figures and the list of services are redrawn separately, so a
 * ping or a change in the app state refreshes the latency block without rebuilding the rows. The
 * busy flag ties it together by blocking a second check, disabling the button and holding back the
 * verdict.
 */
#include "screens/settings/status/status_page.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/settings/status/latency_block.h"
#include "screens/settings/status/status_disc.h"
#include "screens/settings/status/status_figures.h"
#include "state/app_state.h"
#include "toolkit/accessibility.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/formatters.h"
#include "widgets/settings_card.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <chrono>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcStatusPage, "velmora.screens.settings.status")

namespace {

// The dot at the end of a part's row, in the colour of its status.
class StatusDot : public QWidget {
public:
    explicit StatusDot(const QColor &color) : _color(color) {
        setFixedSize(12, 12);
        toolkit::hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor _color;
};

// An unknown or empty id falls through to the lock icon, so a part added by the service still gets
// a row with an icon.
QString partIcon(const QString &id) {
    if (id == QLatin1String("messaging"))
        return QStringLiteral("chat_bubble_outline");
    if (id == QLatin1String("files"))
        return QStringLiteral("photo");
    if (id == QLatin1String("email"))
        return QStringLiteral("mail_outline");
    if (id == QLatin1String("notifications"))
        return QStringLiteral("notifications_none");
    return QStringLiteral("lock_outline");
}

// A missing key and a value that isn't a string both give an empty text, so callers need no type
// checks of their own.
QString textAt(const Json &object, const char *key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? toQString(found->get<std::string>()) : QString();
}

// Equal stretches on both sides keep the group in the middle, also when one of its widgets is
// hidden: before the first check has finished, the refresh button is centred alone.
QWidget *centredRow(const QList<QWidget *> &widgets) {
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    row->addStretch(1);
    for (QWidget *widget : widgets)
        row->addWidget(widget, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return line;
}

} // namespace

StatusPage::StatusPage(AppState &state, QWidget *parent)
    : SettingsPage(l10n::trLang(state.locale(), QStringLiteral("svc_status")), {}, {}, parent), _state(state),
      _disc(new StatusDisc), _title(nullptr), _checked(nullptr), _refresh(nullptr),
      _latency(new LatencyBlock(QLocale(state.locale()))), _servicesHolder(new QWidget) {
    setObjectName(QStringLiteral("status-page"));
    const QLocale locale(state.locale());
    QFont strong = Theme::current().font(TextStyle::titleMedium);
    strong.setWeight(QFont::DemiBold);
    _title = plainTextLabel({}, TextStyle::titleMedium, ColorRole::onSurface);
    _title->setFont(strong);
    _title->setAlignment(Qt::AlignHCenter);
    _title->setObjectName(QStringLiteral("status-title"));
    _checked = plainTextLabel({}, TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    _checked->setWordWrap(false);
    _checked->setObjectName(QStringLiteral("status-checked"));
    _refresh = new KitButton(l10n::tr(locale, QStringLiteral("svc_refresh")), KitButton::Style::text);
    _refresh->setObjectName(QStringLiteral("status-refresh"));
    connect(_refresh, &QAbstractButton::clicked, this,
            [this] { runDetached(check(), lcStatusPage(), "status check: "); });
    // The holder keeps its place among the page's children while the card inside it is replaced
    // after each document.
    auto *servicesLayout = new QVBoxLayout(_servicesHolder);
    servicesLayout->setContentsMargins(0, 0, 0, 0);

    auto *top = new QWidget;
    auto *column = new QVBoxLayout(top);
    column->setContentsMargins(0, 16, 0, 8);
    column->setSpacing(12);
    column->addWidget(_disc, 0, Qt::AlignHCenter);
    auto *titleBox = new QWidget;
    auto *titleLayout = new QVBoxLayout(titleBox);
    titleLayout->setContentsMargins(24, 0, 24, 0);
    titleLayout->addWidget(_title);
    column->addWidget(titleBox);
    column->addWidget(centredRow({_checked, _refresh}));
    setChildren({top, new SettingsCard({_latency}), _servicesHolder});

    // Both calls write into the labels, the button and the latency block, so they come after those
    // exist. The first check is queued rather than started here; Qt drops the queued call if the
    // page is destroyed before it is delivered.
    showState();
    showFigures();
    connect(&state, &AppState::changed, this, &StatusPage::showFigures);
    // The first check once the page is on screen.
    QMetaObject::invokeMethod(this, [this] { runDetached(check(), lcStatusPage(), "status check: "); },
                              Qt::QueuedConnection);
}

// The page can be destroyed during any co_await, so a guarded pointer is tested after each one
// before a member is touched. The API reference is taken up front, which lets the ping call do
// without the page's members. The earlier document and failure flag are not cleared at the start:
// a repeated check goes on showing the last known state until the new answer arrives, while the
// samples start again from nothing.
QCoro::Task<> StatusPage::check() {
    if (_busy)
        co_return;
    QPointer<StatusPage> self(this);
    ApiClient &api = _state.api();
    // Set before the first co_await, so a second call made while this one is suspended returns at
    // once.
    _busy = true;
    _samples.clear();
    showState();
    showFigures();
    try {
        Json document = co_await api.serviceStatus(_state.locale());
        if (!self)
            co_return;
        _document = std::move(document);
        _failed = false;
        showServices();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCInfo(lcStatusPage) << "status document:" << error.what();
        // A failure replaces the title and the disc but leaves the earlier document and its card
        // of services in place. The pings still run, because they are measured independently of
        // the document.
        _failed = true;
    }
    showState();
    // Pings go out one after another, each awaited before the next, so they don't compete with one
    // another. The loop condition also covers a page that vanished during a ping that threw, where
    // the test after the co_await is skipped.
    for (int i = 0; i < kPings && self; ++i) {
        try {
            const std::chrono::microseconds took = co_await api.ping();
            if (!self)
                co_return;
            // The cast cuts off the fraction: 41900 microseconds count as 41 ms.
            _samples.append(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
            showFigures();
        } catch (const std::exception &) {
            // A lost answer leaves no sample and no message.
        }
    }
    if (!self)
        co_return;
    _busy = false;
    // The time is recorded after a failed check as well, since it says when the service was last
    // tried.
    _checkedAt = _state.clock().now();
    showState();
    showFigures();
}

// A failure outranks a document kept from an earlier check. No value means that nothing is known
// yet, which showState() turns into the progress ring. A document without a status counts as "ok",
// but a status that isn't a string becomes an empty text and ends in the error colour, the cross
// and the down title.
std::optional<QString> StatusPage::shownState() const {
    if (_failed)
        return QStringLiteral("error");
    if (!_document)
        return std::nullopt;
    const QString status = textAt(*_document, "status");
    return _document->contains("status") ? status : QStringLiteral("ok");
}

void StatusPage::showState() {
    const Theme &theme = Theme::current();
    const QLocale locale(_state.locale());
    const std::optional<QString> state = shownState();
    if (!state) {
        // The empty icon name is what makes the disc show its ring.
        _disc->setState(theme.color(ColorRole::outline), {});
    } else {
        const QString icon = *state == QLatin1String("ok")         ? QStringLiteral("check")
                             : *state == QLatin1String("degraded") ? QStringLiteral("priority_high")
                                                                   : QStringLiteral("close");
        _disc->setState(statusColor(*state, theme), icon);
    }
    QString title;
    if (_failed)
        title = QStringLiteral("svc_unreachable");
    else if (!state)
        title = QStringLiteral("svc_checking");
    else if (*state == QLatin1String("ok"))
        title = QStringLiteral("svc_all_ok");
    else if (*state == QLatin1String("degraded"))
        title = QStringLiteral("svc_degraded");
    else
        title = QStringLiteral("svc_down");
    _title->setText(l10n::tr(locale, title));
    _checked->setVisible(_checkedAt.has_value());
    if (_checkedAt)
        _checked->setText(l10n::tr(locale, QStringLiteral("svc_checked_at"),
                                   {{QStringLiteral("time"), formatSkeleton(locale, *_checkedAt, QStringLiteral("Hm"))}}));
    _refresh->setEnabled(!_busy);
}

// Also runs whenever the app state reports a change, possibly in the middle of a check, so it
// passes on whatever the members hold at that moment.
void StatusPage::showFigures() { _latency->present(_samples, _busy, _state.realtimeConnected()); }

// Needs a stored document, because servicesCard() reads it without testing. The old card is hidden
// at once, as its deletion waits for the event loop and it would otherwise share the layout with
// the new card until then.
void StatusPage::showServices() {
    if (_services) {
        _services->hide();
        _services->deleteLater();
    }
    _services = servicesCard();
    _servicesHolder->layout()->addWidget(_services);
}

// Entries that aren't objects are skipped, and a document without a list of services gives a card
// without rows. A part lacking a status gets a dot in the error colour, unlike the document as a
// whole, where a missing status means "ok".
QWidget *StatusPage::servicesCard() const {
    const Theme &theme = Theme::current();
    QList<QWidget *> rows;
    const auto parts = _document->find("services");
    if (parts != _document->end() && parts->is_array()) {
        for (const Json &part : *parts) {
            if (!part.is_object())
                continue;
            const QString id = textAt(part, "id");
            SettingsRow::Options options;
            options.icon = partIcon(id);
            options.title = textAt(part, "name");
            options.subtitle = textAt(part, "detail");
            options.trailing = new StatusDot(statusColor(textAt(part, "status"), theme));
            auto *row = new SettingsRow(std::move(options));
            row->setObjectName(QStringLiteral("svc-") + id);
            rows.append(row);
        }
    }
    return new SettingsCard(rows);
}
