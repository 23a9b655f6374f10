/*
 * Builds the dialog that settles a waiting device and acts on its answer. approveDeviceDialog
 * shows the widget and waits; inside, typing, a submitted code and the end of a request change a
 * few flags, and redraw() derives the buttons, the error line and the scroll height from them.
 * Approval runs while the dialog is open, so a wrong code can be corrected in place. A decline
 * only closes the dialog with the answer true, and the revocation follows in approveDeviceDialog.
 */
#include "screens/encryption/approve_device_dialog.h"

#include "api/detached.h"
#include "crypto/e2ee_errors.h"
#include "crypto/pair_code.h"
#include "l10n/l10n.h"
#include "screens/encryption/approval_buttons.h"
#include "state/app_state.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;

Q_LOGGING_CATEGORY(lcApproval, "velmora.screens.encryption.approval")

namespace {

// The body is held at this width, and redraw() measures the wrapped text at the same width, so
// both have to use one value. With the 24 px margins the dialog is at least 320 + 48 = 368 px
// wide.
constexpr int bodyWidth = 320;

QString nameOf(const E2EEDevice &device) { return device.name.isEmpty() ? device.platform : device.name; }

// The dialog's content; it keeps the typed code, the wrong-code mark and
// whether an approval runs, and redraws its buttons from them.
class ApprovalDialog : public QWidget {
public:
    // The code field and its error line exist only for a device with a pairing tag. redraw() comes
    // last because it reads the body, the scroll area and the button slot made here.
    ApprovalDialog(QWidget *screen, AppState &state, E2EEDevice device)
        : _screen(screen), _state(state), _device(std::move(device)), _language(state.locale()) {
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(24, 24, 24, 24);
        outer->setSpacing(24);
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(plainTextLabel(tr("e2ee_approve_title"), TextStyle::titleLarge, ColorRole::onSurface));
        column->addSpacing(16);
        const QString name = nameOf(_device);
        const bool paired = _device.pairTag.has_value();
        column->addWidget(plainTextLabel(
            l10n::trLang(_language, paired ? QStringLiteral("e2ee_approve_body") : QStringLiteral("e2ee_approve_old_app"),
                         {{QStringLiteral("name"), name}}),
            TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
        if (paired) {
            column->addSpacing(16);
            column->addWidget(plainTextLabel(tr("e2ee_pair_code"), TextStyle::labelLarge, ColorRole::onSurface));
            column->addSpacing(6);
            _field = new QLineEdit;
            _field->setObjectName(QStringLiteral("approve-code"));
            _field->setAccessibleName(tr("e2ee_pair_code"));
            _field->setPlaceholderText(QStringLiteral("XXXX-XXXX-XXXX-XXXX"));
            _field->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
            styleTextField(_field);
            column->addWidget(_field);
            _wrong = plainTextLabel(tr("e2ee_pair_wrong"), TextStyle::bodySmall, ColorRole::error);
            _wrong->setObjectName(QStringLiteral("approve-wrong"));
            _wrong->setContentsMargins(0, 4, 0, 0);
            _wrong->hide();
            column->addWidget(_wrong);
            connect(_field, &QLineEdit::textChanged, this, [this] {
                _wrongCode = false;
                redraw();
            });
            // Return passes the same test as the approve button, so an incomplete code or a second
            // press during a running request does nothing.
            connect(_field, &QLineEdit::returnPressed, this, [this] {
                if (acceptable())
                    approve();
            });
            // Focus waits for the next turn of the event loop, since the field is not yet in a
            // shown window while the constructor runs.
            QTimer::singleShot(0, _field, [field = QPointer<QLineEdit>(_field)] {
                if (field)
                    field->setFocus();
            });
        }
        body->setMinimumWidth(bodyWidth);
        body->setMaximumWidth(bodyWidth);
        _body = body;
        _scroll = new QScrollArea;
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setWidget(body);
        _scroll->viewport()->setAutoFillBackground(false);
        body->setAutoFillBackground(false);
        _scroll->setMinimumWidth(bodyWidth);
        outer->addWidget(_scroll, 1);
        _buttonsSlot = new QVBoxLayout;
        _buttonsSlot->setContentsMargins(0, 0, 0, 0);
        outer->addLayout(_buttonsSlot);
        redraw();
    }

private:
    // Hides QObject::tr. The language is fixed when the dialog is made, so texts built by later
    // redraws match the first ones.
    QString tr(const char *key) const { return l10n::trLang(_language, QString::fromLatin1(key)); }

    // False while a request runs, without a code field, or when the text does not parse as a
    // pairing code. Both ways into approve() depend on this, which is why _approve() may use
    // _field without a null check.
    bool acceptable() const { return !_busy && _field && parsePairCode(_field->text()).has_value(); }

    void redraw() {
        // The content shows whole while it fits, and scrolls beyond.
        if (_wrong)
            _wrong->setVisible(_wrongCode);
        // The error line is shown or hidden before this, because a hidden widget takes no room in
        // the layout and the measured height would be off. A body of 250 px gets a minimum of 250;
        // one of 500 px gets 320 and scrolls.
        const int needed = std::max(_body->layout()->totalHeightForWidth(bodyWidth), _body->minimumSizeHint().height());
        _scroll->setMinimumHeight(std::min(320, needed));
        if (_wrong) {
            // The field's outline turns to the error colour after a wrong code.
            QString style = _field->styleSheet().section(QLatin1Char('\n'), 0, 0);
            // Only the first line of the style sheet was kept above, so an earlier error rule
            // drops off and cannot pile up. This relies on the base style being a single line.
            if (_wrongCode)
                style += QStringLiteral("\nQLineEdit, QLineEdit:focus { border-color: %1; }")
                             .arg(toolkit::Theme::current().color(ColorRole::error).name());
            _field->setStyleSheet(style);
        }
        // An action left empty disables its button. While a request runs all three stay empty, so
        // the choices cannot be used, yet approve keeps its place because approveOffered depends
        // on the tag alone.
        ApprovalButtons::Actions actions;
        actions.approveOffered = _device.pairTag.has_value();
        if (!_busy) {
            actions.decline = [this] { OverlayHost::finish(this, true); };
            actions.later = [this] { OverlayHost::finish(this, QVariant()); };
        }
        if (acceptable())
            actions.approve = [this] { approve(); };
        // The group in place goes after the click that led here.
        if (_buttons) {
            // Hidden at once, so that the layout gives the old group no room next to the new one
            // until its deletion.
            _buttons->hide();
            _buttons->deleteLater();
        }
        _buttons = new ApprovalButtons(actions, _language);
        _buttonsSlot->addWidget(_buttons);
        if (isVisible())
            _buttons->show();
        // Keep the field, or its error, in view when the content changes.
        QTimer::singleShot(0, this, [self = QPointer<ApprovalDialog>(this)] {
            if (self && self->_field && (self->_wrongCode || self->_field->hasFocus()))
                self->_scroll->ensureWidgetVisible(self->_wrongCode ? static_cast<QWidget *>(self->_wrong) : self->_field, 0, 4);
        });
    }

    void approve() {
        runDetached(_approve(), lcApproval(), "approve device: ");
    }

    QCoro::Task<> _approve() {
        // The dialog can be destroyed while the request runs. After the co_await no member may be
        // touched until this pointer has been checked.
        QPointer<ApprovalDialog> self(this);
        // Other failures are told on the screen that opened the dialog.
        const ActionSnacks snacks(_screen);
        _busy = true;
        _wrongCode = false;
        redraw();
        AppState &state = _state;
        std::exception_ptr failure;
        bool wrong = false;
        try {
            // The device and the code are copied into the coroutine, so they outlive the dialog
            // and later edits of the field do not reach the running request.
            const E2EEDevice device = _device;
            const QString code = _field->text();
            co_await state.approveDevice(device, code);
        } catch (const WrongPairCodeException &) {
            wrong = true;
        } catch (...) {
            // Kept for later, so that the dialog is usable again before the failure is reported.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // The answer false means approved: the dialog closes and nothing is revoked.
        if (!wrong && !failure) {
            OverlayHost::finish(this, false);
            co_return;
        }
        _busy = false;
        _wrongCode = wrong;
        redraw();
        if (failure)
            snacks.failed(failure);
    }

    QPointer<QWidget> _screen;
    AppState &_state;
    E2EEDevice _device;
    QString _language;
    // Null, like _wrong, for a device without a pairing tag.
    QLineEdit *_field = nullptr;
    QLabel *_wrong = nullptr;
    QWidget *_body = nullptr;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_buttonsSlot = nullptr;
    QPointer<ApprovalButtons> _buttons;
    bool _busy = false;
    bool _wrongCode = false;
};

} // namespace

QCoro::Task<> approveDeviceDialog(QWidget *screen, AppState &state, E2EEDevice device) {
    OverlayHost *host = OverlayHost::of(screen);
    if (!host)
        co_return;
    // A copy for the revocation, as the original is moved into the dialog, which may be gone by
    // then.
    const E2EEDevice asked = device;
    const OverlayHost::Options options{OverlayHost::Kind::dialog, {}, screen};
    auto *dialog = new ApprovalDialog(screen, state, std::move(device));
    const std::optional<QVariant> answer = co_await host->show(dialog, options);
    // Only a decline, the bool true, revokes. Approval gives the bool false, later gives an
    // invalid QVariant whose type is not Bool, and a missing answer fails the first test.
    if (answer && answer->typeId() == QMetaType::Bool && answer->toBool())
        co_await state.revokeDevice(asked);
}
