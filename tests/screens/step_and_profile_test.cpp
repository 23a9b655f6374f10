// The step frame and the profile fields on their own, without a service.
#include "screens/auth/profile_fields.h"
#include "screens/onboarding/step_page.h"
#include "screens/root/build_theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

TEST(StepPage, BarFollowsTheStepUnlessBusy) {
    StepSpec spec;
    spec.language = QStringLiteral("en");
    spec.number = 1;
    spec.total = 1;
    StepPage last(spec);
    EXPECT_EQ(last.progress()->value(), 1.0);
    // Without a back action or actions: no back button, no action band.
    EXPECT_EQ(last.findChild<QToolButton *>(QStringLiteral("step-back")), nullptr);
    EXPECT_EQ(last.findChild<QWidget *>(QStringLiteral("step-actions")), nullptr);

    // The same spec now gets a back action and an action. At 3 of 6 the bar would stand at 0.5,
    // but busy leaves it without a value, while the text still names the step.
    spec.number = 3;
    spec.total = 6;
    spec.busy = true;
    spec.onBack = [] {};
    spec.actions = {new QLabel(QStringLiteral("action"))};
    StepPage busy(spec);
    EXPECT_EQ(busy.progress()->value(), std::nullopt);
    EXPECT_NE(busy.findChild<QToolButton *>(QStringLiteral("step-back")), nullptr);
    EXPECT_NE(busy.findChild<QWidget *>(QStringLiteral("step-actions")), nullptr);
    EXPECT_EQ(busy.findChild<QLabel *>(QStringLiteral("step-text"))->text(), u"Step 3/6");
}

TEST(StepPage, StepTextStaysCentredWithoutButtons) {
    StepSpec spec;
    spec.language = QStringLiteral("en");
    StepPage page(spec);
    page.resize(420, 600);
    page.show();
    // The layout places the label only when events run; before that its position means nothing.
    // The centre is then expected at 420 / 2 = 210, give or take 2 for rounding.
    QCoreApplication::processEvents();
    auto *text = page.findChild<QLabel *>(QStringLiteral("step-text"));
    const QRect box(text->mapTo(&page, QPoint()), text->size());
    EXPECT_NEAR(box.center().x(), page.width() / 2, 2);
}

TEST(StepNote, WarningColourFollowsTheTheme) {
    // Only the first argument differs between the two calls, so the colour must come from it; true
    // gives the lighter one.
    EXPECT_EQ(stepWarningColor(buildTheme(true, AccentColor::blue, true)), QColor(0xF0, 0xB3, 0x5A));
    EXPECT_EQ(stepWarningColor(buildTheme(false, AccentColor::blue, true)), QColor(0x8F, 0x54, 0x00));
}

// The username follows the display name until the user types one; the
// reserved-name errors show while typing; the empty phone field offers "+".
TEST(ProfileFields, SuggestionsErrorsAndThePhonePlus) {
    // The fields write into this object while they live. It is declared before the window, so it
    // outlasts the window and the fields the window owns.
    ProfileTexts texts;
    QWidget window;
    auto *fields = new ProfileFields(QStringLiteral("en"), texts, [] {}, false, &window);
    window.resize(420, 700);
    fields->resize(420, 700);
    window.show();
    auto *name = fields->findChild<QLineEdit *>(QStringLiteral("display-name"));
    auto *username = fields->findChild<QLineEdit *>(QStringLiteral("username"));
    auto *phone = fields->findChild<QLineEdit *>(QStringLiteral("phone"));

    // Accents and capitals go, and the space and the hyphen both become dots. setText counts as a
    // change of the name just as typing does.
    name->setText(QStringLiteral("Café Crème-Brûlée"));
    EXPECT_EQ(texts.username, u"cafe.creme.brulee");
    name->clear();
    EXPECT_EQ(texts.username, u"");
    // A suggestion that is too short is filled up with underscores, here to three characters.
    QTest::keyClicks(name, QStringLiteral("A"));
    EXPECT_EQ(texts.username, u"a__");

    username->setFocus();
    username->selectAll();
    // Typing replaces the selected suggestion. The space and the "!" are dropped, not turned into
    // dots as in a suggestion, and from here on the name no longer changes the username.
    QTest::keyClicks(username, QStringLiteral("my name!"));
    EXPECT_EQ(texts.username, u"myname");
    EXPECT_TRUE(texts.usernameTyped);
    QTest::keyClicks(name, QStringLiteral("bc"));
    EXPECT_EQ(texts.username, u"myname");
    // Emptied, the suggestions resume at the next change of the name.
    username->selectAll();
    QTest::keyClick(username, Qt::Key_Backspace);
    EXPECT_FALSE(texts.usernameTyped);
    // The name has grown from "A" through "Abc" to "Abcd", and the suggestion is made from the
    // whole of it, not just the new letter.
    QTest::keyClicks(name, QStringLiteral("d"));
    EXPECT_EQ(texts.username, u"abcd");

    QTest::keyClicks(name, QStringLiteral(" Velmora Support"));
    const auto errors = fields->findChildren<QLabel *>(QStringLiteral("form-error"));
    // Several labels share this object name, so one that is shown and has a text is enough.
    const bool reserved = std::any_of(errors.begin(), errors.end(), [](QLabel *label) {
        return label->isVisibleTo(label->window()) && !label->text().isEmpty();
    });
    EXPECT_TRUE(reserved);

    // The "+" comes with the focus and goes again when the field is left with nothing more in it;
    // a number already there stays as it is.
    phone->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(phone->text(), u"+");
    name->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(phone->text(), u"");
    phone->setText(QStringLiteral("+41 79"));
    phone->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(phone->text(), u"+41 79");
}
