/*
 * Builds the page that reports a user or one message, and sends the report. The constructor first
 * fixes the offered messages, then stacks reasons, comment, attachments, block choice and send
 * button, with the builders storing the widgets that later steps read. Choosing a reason sets the
 * value send() needs; send() collects the fields, marks the page busy and awaits the report and
 * the optional block. Success or the back button finishes the overlay with true or false, which
 * openReport awaits and hands to its caller.
 */
#include "screens/report/report_page.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/auth/form_parts.h"
#include "screens/report/report_choice_row.h"
#include "screens/report/report_rules.h"
#include "state/app_state.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/elided_label.h"
#include "widgets/formatters.h"
#include "widgets/settings_card.h"
#include "widgets/text_label.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcReportPage, "velmora.screens.report")

namespace {

// Each code serves three ends: the suffix of its translation key, the suffix of the row's object
// name, and the reason value in the request. Changing one here changes all three. The order is the
// order of the rows.
const QStringList reasonCodes{QStringLiteral("spam"), QStringLiteral("harassment"), QStringLiteral("illegal"),
                              QStringLiteral("other")};

QLocale interfaceLocale(const AppState &state) { return QLocale(state.locale()); }

QString reportText(const AppState &state, const QString &key, const l10n::Params &params = {}) {
    return l10n::tr(interfaceLocale(state), key, params);
}

// One message offered with the report: who sent it and when, its text on at
// most 6 lines and its file names; tinted when it is the reported one.
class ReportAttachedMessage : public QWidget {
public:
    ReportAttachedMessage(const QString &sender, const QString &time, const Message &message, bool highlighted,
                          const QLocale &locale)
        : _highlighted(highlighted) {
        const Theme &theme = Theme::current();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 8, 12, 8);
        column->setSpacing(2);
        column->addWidget(plainTextLabel(sender + QStringLiteral(" · ") + time, TextStyle::labelSmall,
                                         ColorRole::onSurfaceVariant));
        // A message may consist of files alone. reportable() lets through only messages with text
        // or attachments, so something always follows the sender line.
        if (!message.text.isEmpty()) {
            auto *text = new ElidedLabel(message.text);
            text->setMaxLines(6);
            text->setColor(theme.color(ColorRole::onSurface));
            column->addWidget(text);
        }
        for (const AttachmentRef &attachment : message.attachments)
            column->addWidget(plainTextLabel(l10n::tr(locale, QStringLiteral("report_file"),
                                                      {{QStringLiteral("name"), attachment.name}}),
                                             TextStyle::bodySmall, ColorRole::onSurfaceVariant));
        setOpacity(1);
    }

    void setDimmed(bool dimmed) { setOpacity(dimmed ? 0.45 : 1); }

protected:
    // A parent paints before its children, so the tint lies beneath the labels.
    void paintEvent(QPaintEvent *) override {
        if (!_highlighted)
            return;
        QColor tint = Theme::current().color(ColorRole::errorContainer);
        tint.setAlphaF(0.5);
        QPainter(this).fillRect(rect(), tint);
    }

private:
    // The effect is looked up on each call instead of being kept in a field, because
    // setGraphicsEffect(nullptr) deletes the installed one and a stored pointer would dangle. Full
    // opacity removes the effect, so an undimmed line is not drawn through an offscreen buffer.
    void setOpacity(qreal opacity) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        if (opacity >= 1) {
            setGraphicsEffect(nullptr);
            return;
        }
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }

    bool _highlighted;
};

// The bordered box around the preview lines.
class ReportPreviewBox : public QWidget {
public:
    explicit ReportPreviewBox(const QList<QWidget *> &lines) {
        setObjectName(QStringLiteral("report-preview"));
        auto *column = new QVBoxLayout(this);
        // One pixel on each side keeps the lines off the border painted below.
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(0);
        for (QWidget *line : lines)
            column->addWidget(line);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // A 1 px pen is centred on its path. Insetting by half a pixel makes the stroke cover
        // exactly the outermost pixel, from 0 to 1, instead of being half cut off at the widget's
        // edge.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.strokePath(box, QPen(Theme::current().color(ColorRole::outlineVariant), 1));
    }
};

// Wraps the child in a box with the page's 16 px side margins. The box's layout makes the child
// its own, so hiding or showing the box does the same to the child, which contextParts uses for
// the preview.
QWidget *indented(QWidget *child, int top = 0, int bottom = 0) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, top, 16, bottom);
    layout->addWidget(child);
    return box;
}

} // namespace

// The title is made in the base initializer, which runs before the members, so it reads name and
// message while they still hold their values; only afterwards are they moved into _name and
// _message. Code in the body must use the members.
ReportPage::ReportPage(AppState &state, qint64 userId, QString name, std::optional<qint64> conversationId,
                       std::optional<Message> message, QWidget *parent)
    : SettingsScaffold(plainTextLabel(reportText(state, message ? QStringLiteral("report_message_title")
                                                                : QStringLiteral("report_name"),
                                                 {{QStringLiteral("name"), name}}),
                                      TextStyle::titleLarge, ColorRole::onSurface),
                       new QWidget, {}, parent),
      _state(state), _userId(userId), _name(std::move(name)), _conversationId(conversationId),
      _message(std::move(message)) {
    setObjectName(QStringLiteral("report-page"));
    // Has to come before contextParts(), which builds its rows from this list. It is not computed
    // again, so messages arriving while the page is open do not change what is sent from what the
    // preview shows.
    _context = offeredContext();

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 8, 0, 32);
    layout->setSpacing(0);
    const QString reasonText = reportText(state, QStringLiteral("report_reason"));
    QLabel *reasonTitle = plainTextLabel(reasonText, TextStyle::labelLarge, ColorRole::primary);
    reasonTitle->setAccessibleName(reasonText);
    toolkit::setAccessibleRole(reasonTitle, QAccessible::Heading);
    layout->addWidget(indented(reasonTitle, 16, 8));
    layout->addWidget(reasonsCard());
    layout->addWidget(commentField());
    for (QWidget *part : contextParts())
        layout->addWidget(part);
    // For a user who is already blocked _block stays null, and send() checks for that.
    if (!_state.isBlocked(_userId)) {
        _block = new ReportChoiceRow(ReportChoiceRow::Mark::check,
                                     reportText(state, QStringLiteral("report_block"), {{QStringLiteral("name"), _name}}),
                                     reportText(state, QStringLiteral("block_hint")));
        _block->setObjectName(QStringLiteral("report-block"));
        layout->addWidget(_block);
    }
    auto *footer = plainTextLabel(reportText(state, QStringLiteral("report_footer")), TextStyle::bodySmall,
                                  ColorRole::onSurfaceVariant);
    layout->addWidget(indented(footer, 12, 16));
    layout->addWidget(indented(sendButton()));
    layout->addStretch(1);

    // The scaffold's body (below its bar) holds the centred scrolling column.
    QWidget *body = this->layout()->itemAt(1)->widget();
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(new CentredScroll(column, kMaxWidth));
    // Leaving this way finishes the overlay with false, which openReport returns as "not sent".
    showBack([this] { toolkit::OverlayHost::finish(this, false); });
}

// Empty without a conversation, when the conversation is not in the state, or when it is sealed. A
// report on a person from a group also offers nothing unless one message was picked; outside
// groups the recent messages are offered instead. An empty result only drops the attachments: the
// report can still be sent and still names the conversation and message ids.
QList<Message> ReportPage::offeredContext() const {
    if (!_conversationId)
        return {};
    const auto found = _state.conversations().find(*_conversationId);
    if (found == _state.conversations().end() || _state.isSealed(*_conversationId))
        return {};
    if (!_message && found->second.isGroup())
        return {};
    return reportContext(_state.messages(*_conversationId), _message);
}

QWidget *ReportPage::reasonsCard() {
    QList<QWidget *> rows;
    for (const QString &code : reasonCodes) {
        auto *row = new ReportChoiceRow(ReportChoiceRow::Mark::radio,
                                        reportText(_state, QStringLiteral("report_reason_") + code));
        row->setObjectName(QStringLiteral("report-reason-") + code);
        // Moving from one reason to another toggles two rows, one off and one on. Ignoring the off
        // signal leaves _reason on the new code whichever signal comes first. updateSend() uses
        // _send, which the constructor makes later, so no row may be checked before sendButton()
        // has run.
        connect(row, &QAbstractButton::toggled, this, [this, code](bool on) {
            if (!on)
                return;
            _reason = code;
            updateSend();
        });
        rows.append(row);
    }
    return new SettingsCard(rows, SettingsCardOptions{.dividers = false});
}

QWidget *ReportPage::commentField() {
    const QString label = reportText(_state, QStringLiteral("report_comment"));
    _comment = new QPlainTextEdit;
    _comment->setObjectName(QStringLiteral("report-comment"));
    _comment->setAccessibleName(label);
    // Tab moves on to the next control instead of typing a tab character, so keyboard users can
    // leave the field.
    _comment->setTabChangesFocus(true);
    const int line = _comment->fontMetrics().lineSpacing();
    // Frame and document margin count on both the top and bottom edges. With a line spacing of 20,
    // a frame width of 1 and a margin of 4 this gives 10, so the field is between 50 and 110 px
    // high, for two to five lines.
    const int frame = 2 * (_comment->frameWidth() + static_cast<int>(_comment->document()->documentMargin()));
    _comment->setMinimumHeight(2 * line + frame);
    _comment->setMaximumHeight(5 * line + frame);
    auto *counter = plainTextLabel(QStringLiteral("0/%1").arg(kMaxComment), TextStyle::bodySmall,
                                   ColorRole::onSurfaceVariant);
    counter->setObjectName(QStringLiteral("report-comment-count"));
    counter->setAlignment(Qt::AlignRight);
    // Holds the field to kMaxComment UTF-16 units, which is also what the counter shows. If unit
    // 1000 is the first half of a pair, 999 units are kept. The cut is taken from the end of the
    // text, wherever the typing or pasting happened. As 1000 units are at most 1000 code points,
    // the limit in reportBody cuts nothing more.
    connect(_comment, &QPlainTextEdit::textChanged, this, [this, counter] {
        QString text = _comment->toPlainText();
        if (text.size() > kMaxComment) {
            // Cut at the limit without splitting a character made of two code units.
            qsizetype keep = kMaxComment;
            if (text.at(keep - 1).isHighSurrogate())
                --keep;
            text.truncate(keep);
            // setPlainText would emit textChanged and enter this handler again; the blocker stops
            // that, and the counter is still updated below.
            const QSignalBlocker quiet(_comment);
            _comment->setPlainText(text);
            // setPlainText puts the cursor at the start, so it is moved back to where typing can
            // go on.
            _comment->moveCursor(QTextCursor::End);
        }
        counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kMaxComment));
    });
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 8);
    layout->setSpacing(4);
    QLabel *title = plainTextLabel(label, TextStyle::labelLarge, ColorRole::onSurfaceVariant);
    title->setBuddy(_comment);
    layout->addWidget(title);
    layout->addWidget(_comment);
    layout->addWidget(counter);
    return box;
}

// Returns the widgets in display order, for the constructor to add. With nothing to offer it
// returns an empty list and leaves _include and the preview fields null; send() then takes the
// missing row as "attach nothing".
QList<QWidget *> ReportPage::contextParts() {
    if (_context.isEmpty())
        return {};
    const l10n::Params count{{QStringLiteral("n"), QString::number(_context.size())}};
    _include = new ReportChoiceRow(
        ReportChoiceRow::Mark::check,
        reportText(_state, _message ? QStringLiteral("report_attach") : QStringLiteral("report_attach_recent"), count));
    _include->setObjectName(QStringLiteral("report-include"));
    // The messages go along unless the user clears this row. The checked start matches the preview
    // lines, which are made undimmed.
    _include->setChecked(true);
    connect(_include, &QAbstractButton::toggled, this, &ReportPage::dimPreview);

    const Theme &theme = Theme::current();
    auto *warning = new QWidget;
    auto *warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(16, 4, 16, 4);
    warningRow->setSpacing(8);
    auto *padlock = new QLabel;
    padlock->setPixmap(toolkit::icon(QStringLiteral("lock_open"), theme.color(ColorRole::error), 18).pixmap(18, 18));
    toolkit::hideFromAccessibility(padlock);
    warningRow->addWidget(padlock, 0, Qt::AlignTop);
    QLabel *warningText = plainTextLabel(reportText(_state, QStringLiteral("report_attach_warning")),
                                         TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    warningText->setObjectName(QStringLiteral("report-attach-warning"));
    warningRow->addWidget(warningText, 1);

    _previewToggle = new KitButton(reportText(_state, QStringLiteral("report_attach_show")), KitButton::Style::text);
    _previewToggle->setObjectName(QStringLiteral("report-preview-toggle"));
    _previewToggle->setTrailingIcon(QStringLiteral("expand_more"));
    connect(_previewToggle, &QAbstractButton::clicked, this, &ReportPage::togglePreview);
    auto *toggleBox = new QWidget;
    auto *toggleRow = new QHBoxLayout(toggleBox);
    toggleRow->setContentsMargins(8, 0, 16, 0);
    toggleRow->addWidget(_previewToggle);
    toggleRow->addStretch(1);

    _preview = indented(preview(), 4, 8);
    // Starts folded away. This explicit hide is what togglePreview() tests on the first click.
    _preview->hide();
    return {_include, warning, toggleBox, _preview};
}

// Makes one line per offered message and keeps the lines in _previewLines, so dimPreview() can
// reach them later. It is meant to run once per page, since a second call would append to the same
// list.
QWidget *ReportPage::preview() {
    const QLocale locale = interfaceLocale(_state);
    const QDateTime now = _state.clock().now();
    for (const Message &message : _context) {
        const QString time = formatDay(locale, message.createdAt, now) + QLatin1Char(' ') +
                             formatSkeleton(locale, message.createdAt, QStringLiteral("Hm"));
        const bool highlighted = _message && message.id == _message->id;
        auto *line = new ReportAttachedMessage(senderName(message), time, message, highlighted, locale);
        line->setObjectName(QStringLiteral("report-message-%1").arg(message.id));
        _previewLines.append(line);
    }
    return new ReportPreviewBox(_previewLines);
}

// Tries the names in order: "you" for the user's own messages, the member's name in the
// conversation, the name the page was opened with, and last a question mark. The member lookup
// lets other people in a group appear under their own names.
QString ReportPage::senderName(const Message &message) const {
    const qint64 myId = _state.me() ? _state.me()->id : 0;
    if (message.senderId && *message.senderId == myId)
        return reportText(_state, QStringLiteral("you"));
    if (_conversationId && message.senderId) {
        const auto found = _state.conversations().find(*_conversationId);
        if (found != _state.conversations().end())
            if (const auto member = found->second.member(*message.senderId))
                return member->displayName;
    }
    // An empty senderId never equals a number, so a message without a sender falls through to the
    // question mark.
    if (message.senderId == _userId)
        return _name;
    return QStringLiteral("?");
}

void ReportPage::togglePreview() {
    // isHidden() reflects only the widget's own flag. isVisible() would also be false while a
    // parent is hidden and could give the wrong direction.
    const bool shown = _preview->isHidden();
    _preview->setVisible(shown);
    const QString label = reportText(_state, shown ? QStringLiteral("report_attach_hide")
                                                   : QStringLiteral("report_attach_show"));
    _previewToggle->setText(label);
    _previewToggle->setAccessibleName(label);
    _previewToggle->setTrailingIcon(shown ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
}

void ReportPage::dimPreview() {
    // The cast holds because preview() alone fills the list, and only with ReportAttachedMessage.
    // _include is set too, as its own signal is what calls this.
    for (QWidget *line : _previewLines)
        static_cast<ReportAttachedMessage *>(line)->setDimmed(!_include->isChecked());
}

QWidget *ReportPage::sendButton() {
    _send = new BusyButton(reportText(_state, QStringLiteral("report_send")), QStringLiteral("report-send"));
    const Theme &theme = Theme::current();
    _send->button()->setAccent(theme.color(ColorRole::error), theme.color(ColorRole::onError));
    _send->button()->setLeadingIcon(QStringLiteral("flag"));
    connect(_send, &BusyButton::clicked, this, [this] {
        // send() dereferences _reason, so it must not start without one; the busy test keeps a
        // second click from sending the report twice.
        if (_reason && !_busy)
            runDetached(send(), lcReportPage(), "report: ");
    });
    updateSend();
    return _send;
}

// Must be called after each change to _reason or _busy, because the button does not watch them.
// The flag icon is taken away while the page is busy.
void ReportPage::updateSend() {
    _send->setBusy(_busy, _reason.has_value());
    _send->button()->setLeadingIcon(_busy ? QString() : QStringLiteral("flag"));
}

// Reads the widgets before the first suspension, so edits made while the request runs do not alter
// the report. The caller must make sure that a reason is chosen.
QCoro::Task<> ReportPage::send() {
    // The page can be destroyed while the request is pending. The pointer then becomes null, and
    // no member may be touched after the wait until it has been checked.
    QPointer<ReportPage> self(this);
    // Asked again here because the user may have been blocked since the page was built. In that
    // case the block call is skipped and the plain success text is used.
    const bool blocking = _block && _block->isChecked() && !_state.isBlocked(_userId);
    const bool including = _include && _include->isChecked();
    Json body = reportBody(including ? _context : QList<Message>{}, _comment->toPlainText(), _conversationId, _message,
                           *_reason, _userId);
    _busy = true;
    updateSend();
    AppState &state = _state;
    const qint64 userId = _userId;
    // Captures the state and plain copies but not the page, so the work does not depend on the
    // page staying alive. The lambda is itself a coroutine that reads its captures from the
    // closure, so the closure is kept in a named local for as long as the wait lasts.
    const std::function<QCoro::Task<>()> operation = [&state, body, blocking, userId]() -> QCoro::Task<> {
        // The block comes second: if sending throws, the user is not blocked.
        co_await state.sendReport(body);
        if (blocking)
            co_await state.blockUser(userId);
    };
    const QString success = blocking ? reportText(state, QStringLiteral("report_sent_blocked"),
                                                  {{QStringLiteral("name"), _name}})
                                     : reportText(state, QStringLiteral("report_sent"));
    const bool sent = co_await runAction(this, operation, success);
    if (!self)
        co_return;
    if (sent) {
        // _busy stays set on this path, so no further send can start while the page closes.
        toolkit::OverlayHost::finish(this, true);
        co_return;
    }
    // After a failure the page stays open with its input intact, and the button can be used again.
    _busy = false;
    updateSend();
}

// The name and message are taken by value because a coroutine outlives the call expression;
// references to the caller's temporaries could dangle after the first suspension.
QCoro::Task<bool> openReport(QWidget *context, AppState &state, std::optional<qint64> conversationId, QString name,
                             qint64 userId, std::optional<Message> message) {
    // Without a context widget or an overlay host no page is made, and the caller gets false, the
    // same answer as when the user leaves.
    toolkit::OverlayHost *host = context ? toolkit::OverlayHost::of(context) : nullptr;
    if (!host)
        co_return false;
    auto *page = new ReportPage(state, userId, std::move(name), conversationId, std::move(message));
    page->setAutoFillBackground(true);
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::page, {}, nullptr};
    const std::optional<QVariant> answer = co_await host->show(page, options);
    // An overlay that ends without an answer also counts as not sent.
    co_return answer && answer->toBool();
}
