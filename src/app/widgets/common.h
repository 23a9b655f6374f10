#pragma once

#include "toolkit/overlay_host.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace toolkit {
class SnackBarHost;
class Theme;
}
class QLineEdit;

// The colour of verified and healthy encryption states.
QColor e2eeGreen(const toolkit::Theme &theme);

// The translation of `key` when the name impersonates the service or its staff, else none.
std::optional<QString> reservedNameError(const QLocale &locale, const QString &name, const QString &key);

// The snack bars of one action: the window's host is looked up when the
// action starts and serves both outcomes, even after the page has closed.
class ActionSnacks {
public:
    explicit ActionSnacks(QWidget *context);
    // Shows the success text, when given, for 4 s.
    void succeeded(const QString &success) const;
    // Shows the failure's text on the error colour for 4 s while the starting page still exists.
    void failed(std::exception_ptr failure) const;

private:
    QPointer<QWidget> _context;
    QPointer<toolkit::SnackBarHost> _host;
    QLocale _locale;
};

// Runs a user action: awaits the operation, shows `success` (when not empty)
// after it, or the failure's text while the starting page still exists. Ends
// with the operation's result, or none after a failure; never throws. It keeps
// no busy state: a control that must not run twice disables itself meanwhile.
template <typename T>
QCoro::Task<std::optional<T>> runAction(QWidget *context, std::function<QCoro::Task<T>()> operation,
                                        QString success = {}) {
    const ActionSnacks snacks(context);
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        result.emplace(co_await operation());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        snacks.failed(failure);
        co_return std::nullopt;
    }
    snacks.succeeded(success);
    co_return result;
}

// The same for an operation without a result: true when it succeeded.
QCoro::Task<bool> runAction(QWidget *context, std::function<QCoro::Task<>()> operation, QString success = {});

// The content of a dialog: padding, a body and a row of buttons at the end.
QWidget *dialogContent(QWidget *body, const QList<QWidget *> &buttons);

// Asks a yes/no question in a dialog without title: "cancel" answers false,
// the confirm button (default "confirm"; the error colour when destructive)
// true, every other way of closing false.
QCoro::Task<bool> confirmDialog(QWidget *context, QString message, QString confirmLabel = {}, bool destructive = false);

// Asks whether to sign out (mentioning the keys when they are ready on this
// device) and signs out when confirmed.
QCoro::Task<> confirmLogout(QWidget *context);

// One row of a popup menu; choosing it closes the menu with `value`.
QWidget *iconMenuItem(QWidget *context, const QVariant &value, const QString &icon, const QString &label,
                      bool danger = false);
// Shows a popup menu of rows at a point of `context`; ends with the chosen row's value, or none.
QCoro::Task<std::optional<QVariant>> showMenu(QWidget *context, QPoint at, const QList<QWidget *> &items);

// A dialog with an icon, a title, a scrollable text and one closing button
// (key "info-ok"); with an action, a text button (key "info-action") before it.
struct InfoDialog {
    QString icon;
    QString title;
    QString text;
    QString button;
    QString action;
    QColor iconColor;  // the secondary colour when invalid
};
QCoro::Task<> showInfoDialog(QWidget *context, InfoDialog dialog);
// The same; true when the action was chosen.
QCoro::Task<bool> askInfoDialog(QWidget *context, InfoDialog dialog);

// The child at most `maxWidth` wide, at the top centre of the space it is given.
class PageBody : public QWidget {
    Q_OBJECT
public:
    PageBody(QWidget *child, int maxWidth, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int childHeight(int width) const;

    QWidget *_child;
    int _maxWidth;
};

// The outlined look of the text fields, following the theme.
void styleTextField(QLineEdit *field);
// Call once a field's icons are added: an icon with a tooltip is a button a
// screen reader names by it; one without is decoration, left out.
void nameFieldIcons(QLineEdit *field);
