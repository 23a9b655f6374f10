#pragma once

#include "flush_events.h"
#include "signed_in_fixture.h"

#include "account_store.h"
#include "people_store.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"
#include "widgets/settings_stack.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTest>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcPagesTest)

// A signed-in account (its sign-in is a session of the service, "Linux")
// with a window that holds a settings stack and the overlay and snack-bar
// hosts; pages are opened on the stack and driven through their controls.
class SettingsPagesTest : public SignedInTest {
protected:
    static constexpr const char *kPassword = "correct horse battery";

    void SetUp() override {
        service.accounts().setPassword(userId, QString::fromLatin1(kPassword));
        const Json answer = service.accounts().signIn(userId, Json{{"device_name", "Linux"}, {"platform", "linux"}});
        token = QString::fromStdString(answer["token"].get<std::string>());
        signIn();
        window = std::make_unique<QWidget>();
        window->resize(480, 900);
        home = new QWidget;
        stack = new SettingsStack(home, window.get());
        stack->setGeometry(window->rect());
        snacks = new toolkit::SnackBarHost(window.get());
        overlays = new toolkit::OverlayHost(window.get());
        window->show();
        flushEvents();
    }

    void TearDown() override {
        window.reset();
        flushEvents();
    }

    // Pushes a page on the stack and lets its first frame pass.
    template <typename Page>
    Page *open(Page *page) {
        runDetached(stack->push(page), lcPagesTest(), "page: ");
        flushEvents();
        return page;
    }

    // The visible widget with a control key, or none, once the widgets
    // that a page made anew have been shown.
    template <typename T = QWidget>
    T *find(const QString &key) const {
        flushEvents();
        for (T *widget : window->findChildren<T *>(key))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    template <typename T = QWidget>
    T *find(const char *key) const {
        return find<T>(QString::fromLatin1(key));
    }

    // What a screen reader reads under a visible control's name; empty when there is none.
    QString description(const char *key) const {
        flushEvents();
        const QWidget *control = find(key);
        return control ? control->accessibleDescription() : QString();
    }

    // Clicks a visible control with the mouse, as a person would.
    void click(const char *key) {
        flushEvents();
        auto *control = find(key);
        ASSERT_NE(control, nullptr) << key;
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        flushEvents();
    }

    // Types into a visible field, replacing what it held.
    void type(const char *key, const QString &text) {
        flushEvents();
        auto *field = find<QLineEdit>(key);
        ASSERT_NE(field, nullptr) << key;
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // The newest open dialog of the lock (code or new code), or none.
    QDialog *lockDialog() const {
        flushEvents();
        const auto dialogs = window->findChildren<QDialog *>();
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
            if ((*it)->isVisible())
                return *it;
        return nullptr;
    }

    QString tr(const char *key, const l10n::Params &params = {}) const {
        return l10n::trLang(state->locale(), QString::fromLatin1(key), params);
    }
    QString snack() const { return snacks->currentText(); }
    // A new snack-bar host, so that the next message shows at once.
    void freshSnacks() {
        delete snacks;
        snacks = new toolkit::SnackBarHost(window.get());
    }
    // Waits until a snack bar shows the text.
    bool snackShows(const QString &text) {
        return waitUntil([&] { return snacks->currentText() == text; });
    }
    std::size_t requests(const QByteArray &method, const QString &path) const {
        std::size_t count = 0;
        for (const ServiceRequest &request : service.requestsTo(path))
            count += request.method == method;
        return count;
    }

    std::unique_ptr<QWidget> window;
    QWidget *home = nullptr;
    SettingsStack *stack = nullptr;
    toolkit::SnackBarHost *snacks = nullptr;
    toolkit::OverlayHost *overlays = nullptr;
};
