/*
 * Tests the contact picker on its own, without a service, through a small host that plays the page
 * around it. A click or key press makes the picker report an id and the wanted tick; the host
 * records that, changes its set and calls showContacts() again, and only then does the row show
 * the new tick. The tests read rows by key after each step, and the last one pictures the picker
 * in a scroll area.
 */
#include "layout_check.h"

#include "screens/contact_picker/contact_picker.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

UserInfo person(qint64 id, const QString &name, const QString &username, bool online = false) {
    UserInfo user;
    user.id = id;
    user.displayName = name;
    user.username = username;
    user.online = online;
    return user;
}

// The ids come as 7, 3, 5, which is neither the order of the ids nor that of the names (both would
// give 3, 5, 7), so a picker that sorted its rows would fail the order test.
const QList<UserInfo> &people() {
    static const QList<UserInfo> list{person(7, QStringLiteral("Zoé Lambert"), QStringLiteral("zoe"), true),
                                      person(3, QStringLiteral("Bob Martin"), QStringLiteral("bob")),
                                      person(5, QStringLiteral("Élodie Bérard"), QStringLiteral("elodie"))};
    return list;
}

// A host as the pages that use the picker are: it owns the chosen ids,
// changes them when told and shows the picker again.
struct PickerHost {
    // `contacts` and `chosen` are what the picker is shown each time, and `chosen` may hold ids
    // that have no contact. `told` keeps each report in the order it came, repeats included.
    QList<UserInfo> contacts;
    QSet<qint64> chosen;
    QList<std::pair<qint64, bool>> told;
    std::unique_ptr<ContactPicker> picker;

    // The callback captures `this`, so a host has to stay where it was built. It also uses
    // `picker`, which is set only when make_unique returns; that works because reports come from
    // later clicks and keys.
    PickerHost(QList<UserInfo> shown, QSet<qint64> initially, const QString &emptyKey = QStringLiteral("no_contacts"))
        : contacts(std::move(shown)), chosen(std::move(initially)) {
        picker = std::make_unique<ContactPicker>(
            [this](qint64 id, bool ticked) {
                told.append({id, ticked});
                if (ticked)
                    chosen.insert(id);
                else
                    chosen.remove(id);
                picker->showContacts(contacts, chosen);
            },
            emptyKey);
        picker->setLocale(QLocale(QStringLiteral("en")));
        picker->showContacts(contacts, chosen);
        picker->resize(400, picker->sizeHint().height());
        picker->show();
    }

    // Null when the id has no row. Ask again after each report, since showing the contacts anew
    // may replace the buttons.
    QAbstractButton *row(qint64 id) const {
        return picker->findChild<QAbstractButton *>(ContactPicker::rowKey(id));
    }

    // Gives the buttons in the order of the widget tree, not by their position on the screen, and
    // leaves out buttons that are not contact rows.
    QList<QAbstractButton *> rows() const {
        QList<QAbstractButton *> found;
        for (auto *button : picker->findChildren<QAbstractButton *>())
            if (button->objectName().startsWith(QLatin1String("pick-contact-")))
                found.append(button);
        return found;
    }

    void click(qint64 id) {
        QTest::mouseClick(row(id), Qt::LeftButton, {}, row(id)->rect().center());
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(ContactPicker, ShowsTheContactsInTheGivenOrderTickedByTheHostsSet) {
    PickerHost host(people(), {5});
    const QList<QAbstractButton *> rows = host.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->objectName(), ContactPicker::rowKey(7));
    EXPECT_EQ(rows[1]->objectName(), ContactPicker::rowKey(3));
    EXPECT_EQ(rows[2]->objectName(), ContactPicker::rowKey(5));
    EXPECT_FALSE(host.row(7)->isChecked());
    EXPECT_TRUE(host.row(5)->isChecked());
    // A screen reader hears the name and the handle of each row.
    EXPECT_EQ(host.row(3)->accessibleName(), QStringLiteral("Bob Martin, @bob"));
    EXPECT_EQ(host.picker->findChild<QLabel *>(QStringLiteral("contact-picker-empty")), nullptr);
}

TEST(ContactPicker, WithoutContactsShowsOnlyTheHostsEmptyText) {
    for (const auto &[key, text] : {std::pair(QStringLiteral("no_contacts"), QStringLiteral("No contacts")),
                                    std::pair(QStringLiteral("no_more_contacts"),
                                              QStringLiteral("All your contacts are already added."))}) {
        // Id 3 is chosen although no contact is given: a chosen id alone must not bring up a row.
        PickerHost host({}, {3}, key);
        EXPECT_TRUE(host.rows().isEmpty());
        auto *empty = host.picker->findChild<QLabel *>(QStringLiteral("contact-picker-empty"));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->text(), text);
    }
}

TEST(ContactPicker, TappingTellsTheHostTheOppositeAndTheTickFollowsTheHost) {
    PickerHost host(people(), {99});
    host.click(3);
    EXPECT_TRUE(host.row(3)->isChecked());
    EXPECT_EQ(host.chosen, (QSet<qint64>{99, 3}));
    host.click(3);
    EXPECT_FALSE(host.row(3)->isChecked());
    // Twice on one row leaves the set as it was; an id without a row stays.
    EXPECT_EQ(host.chosen, QSet<qint64>{99});
    // The first click finds row 3 unticked and reports true; the host's answer ticks it, so the
    // second click reports false.
    const QList<std::pair<qint64, bool>> expected{{3, true}, {3, false}};
    EXPECT_EQ(host.told, expected);
}

TEST(ContactPicker, TheKeyboardTicksTheFocusedRowAndStaysOnIt) {
    PickerHost host(people(), {});
    host.picker->activateWindow();
    // Without an active window QApplication::focusWidget() would have nothing to return, whatever
    // the picker does.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.picker.get()));
    host.row(7)->setFocus();
    // The second press matters most: it goes to the row as it is after the first one rebuilt it,
    // and must take id 7 out again.
    for (const bool ticked : {true, false}) {
        QTest::keyClick(host.row(7), Qt::Key_Space);
        QCoreApplication::processEvents();
        EXPECT_EQ(host.chosen.contains(7), ticked);
        // The rebuilt row has the focus again.
        EXPECT_EQ(QApplication::focusWidget(), host.row(7));
    }
}

// The picker in a scrolling dialog-like frame, in each language, light and
// dark, narrow and wide, under "screenshots/contact_picker/".
TEST(ContactPicker, ScreenshotsPassTheLayoutCheck) {
    QDir().mkpath(QStringLiteral("screenshots/contact_picker"));
    for (const bool dark : {false, true}) {
        // The theme is global to the process, so it is set before the host builds its widgets and
        // put back to the default at the end for the tests that follow.
        toolkit::Theme::setCurrent(
            toolkit::Theme(toolkit::ColorScheme::fromSeed(0xFF3B6FD4, dark, toolkit::SchemeVariant::TonalSpot), false));
        for (const char *language : {"en", "de", "fr", "it"}) {
            for (const int width : {320, 720}) {
                for (const bool empty : {false, true}) {
                    PickerHost host(empty ? QList<UserInfo>{} : people(), {3});
                    QScrollArea frame;
                    frame.setWidgetResizable(true);
                    // The host's constructor has already shown the contacts in English, so they
                    // are shown again after the locale changes.
                    host.picker->setLocale(QLocale(QString::fromLatin1(language)));
                    host.picker->showContacts(host.contacts, host.chosen);
                    // The scroll area takes ownership of its widget, so the host has to give it
                    // up; otherwise both would delete the picker. From here on host.picker is
                    // null, and the host's methods must not be called.
                    frame.setWidget(host.picker.release());
                    frame.resize(width, 320);
                    frame.show();
                    QCoreApplication::processEvents();
                    // One picture for each of the 32 combinations, for example
                    // "de_dark_320_empty.png".
                    const QString file = QStringLiteral("screenshots/contact_picker/%1_%2_%3_%4.png")
                                             .arg(QString::fromLatin1(language), dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                             .arg(width)
                                             .arg(empty ? QStringLiteral("empty") : QStringLiteral("list"));
                    EXPECT_TRUE(cleanLayout(&frame, file)) << file.toStdString();
                }
            }
        }
    }
    toolkit::Theme::setCurrent(toolkit::Theme());
}
