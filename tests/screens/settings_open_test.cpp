#include "flush_events.h"
#include "state_fixture.h"

#include "l10n/l10n.h"
#include "screens/settings/settings_registry.h"
#include "widgets/settings_page.h"
#include "widgets/settings_stack.h"

#include <QDialog>
#include <QLabel>

namespace {

using SettingsOpen = StateTest;

QCoro::Task<> openAndNote(const QString &id, QWidget *context, AppState &state, bool &ended) {
    co_await settingsEntry(id).open(context, state);
    ended = true;
}

} // namespace

// A page entry opens its page, in the interface language, above the caller's settings page and its
// opening ends when that page is popped; with no settings stack around the
// caller nothing opens and the opening ends at once.
TEST_F(SettingsOpen, PageEntriesOpenOnTheNearestStackUntilPopped) {
    auto *root = new QWidget;
    SettingsStack stack(root);
    stack.resize(400, 500);
    stack.show();
    bool ended = false;
    openAndNote(QStringLiteral("qr_code"), root, *state, ended);
    flushEvents();
    auto *page = qobject_cast<SettingsPage *>(stack.currentWidget());
    ASSERT_NE(page, nullptr);
    QStringList texts;
    for (const QLabel *label : page->findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(l10n::tr(QLocale(), QStringLiteral("qr_code")))) << texts.join(u'|').toStdString();
    EXPECT_FALSE(ended);
    EXPECT_TRUE(stack.pop());
    flushEvents();
    EXPECT_TRUE(ended);

    QWidget alone;
    bool endedAlone = false;
    openAndNote(QStringLiteral("profile"), &alone, *state, endedAlone);
    flushEvents();
    EXPECT_TRUE(endedAlone);
    EXPECT_TRUE(alone.findChildren<SettingsPage *>().isEmpty());
}

// A guarded entry asks for the confirmation first; refusing it opens nothing.
TEST_F(SettingsOpen, GuardedEntryOpensNothingWhenTheConfirmationIsRefused) {
    for (const char *id : {"email", "password", "delete_account"}) {
        auto *root = new QWidget;
        SettingsStack stack(root);
        stack.resize(400, 500);
        stack.show();
        bool ended = false;
        openAndNote(QString::fromLatin1(id), root, *state, ended);
        flushEvents();
        auto *dialog = stack.findChild<QDialog *>();
        ASSERT_NE(dialog, nullptr) << id;
        EXPECT_EQ(stack.count(), 1) << id;
        dialog->reject();
        flushEvents();
        EXPECT_TRUE(ended) << id;
        EXPECT_EQ(stack.currentWidget(), root) << id;
        EXPECT_TRUE(stack.findChildren<SettingsPage *>().isEmpty()) << id;
    }
}
