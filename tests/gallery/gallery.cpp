// Renders the shared screen elements to PNG files: every element in the light
// and the dark theme, in a narrow and a wide window, and each overlay alone.

#include "fake_kit_state.h"
#include "layout_check.h"

#include "api/json.h"
#include "toolkit/color/color_scheme.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/account_level.h"
#include "widgets/auth_scaffold.h"
#include "widgets/avatar.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/count_badge.h"
#include "widgets/email_tick.h"
#include "widgets/formatters.h"
#include "widgets/language_picker.h"
#include "widgets/level_tag.h"
#include "widgets/password_strength.h"
#include "widgets/phone_format.h"
#include "widgets/pick_choice.h"
#include "widgets/restriction.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Set by main before the first screenshot, as save builds each path on it.
QDir outputDir;
// Leads each file name, so it has to change before every renderAll, or a later run would overwrite
// the pictures of the one before.
QString variant;  // "<theme>-<width>"
// Counts the screenshots whose layout check failed. The run goes on after a failure, and main
// turns a count above zero into exit code 1.
int failures = 0;

// The font and colour are copied from the theme current at the time of the call, so a caption made
// before Theme::setCurrent keeps the old look.
QLabel *caption(const QString &text) {
    auto *label = new QLabel(text);
    label->setFont(Theme::current().font(TextStyle::labelLarge));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::current().color(ColorRole::primary));
    label->setPalette(palette);
    return label;
}

// Plain text keeps a value with < or & from being read as markup, and wrapping lets the long
// formatter lines fit the narrow window.
QLabel *text(const QString &value) {
    auto *label = new QLabel(value);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Theme::current().font(TextStyle::bodyMedium));
    return label;
}

// The layout makes the children belong to the returned box, so the caller has only the box to
// place and they are deleted with it.
QWidget *row(const QList<QWidget *> &children) {
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget *child : children)
        layout->addWidget(child, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the children stay together at the start of the row at
    // their own size.
    layout->addStretch(1);
    return box;
}

// Returns an encoded PNG, not an image, because main stores it as the picture bytes of user 1.
QByteArray photo() {
    QImage image(96, 96, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 96, 96);
    gradient.setColorAt(0, QColor(0xFFFFB74D));
    gradient.setColorAt(1, QColor(0xFF6A1B9A));
    // A new QImage has undefined pixels; this fill covers all 96 by 96 of them.
    painter.fillRect(image.rect(), gradient);
    // The painter has to let go of the image before it is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs the pending events first, so that the window is laid out before it is checked. With the
// variant "dark-360" and the name "menu", the path ends in "dark-360-menu.png". A failed check is
// printed and counted but does not stop the rendering.
void save(QWidget *window, const QString &name) {
    QCoreApplication::processEvents();
    const QString path = outputDir.filePath(variant + QLatin1Char('-') + name + QStringLiteral(".png"));
    if (const auto clean = cleanLayout(window, path); !clean) {
        qWarning().noquote() << clean.message();
        ++failures;
    }
}

// The window of one screenshot: the hosts and a page that fills it.
struct Window {
    // Owns the window. The page becomes its child through the layout, so the page pointer is valid
    // only as long as this object.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    toolkit::OverlayHost *overlays;
    toolkit::SnackBarHost *snacks;
    QWidget *page;

    Window(int width, int height, QWidget *content) {
        window->setAutoFillBackground(true);
        window->setPalette(Theme::current().palette());
        window->resize(width, height);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        page = content;
        overlays = new toolkit::OverlayHost(window.get());
        snacks = new toolkit::SnackBarHost(window.get());
        window->show();
        // One pass of the event loop gives the page its real geometry before the caller opens
        // anything above it.
        QCoreApplication::processEvents();
    }
};

// Builds one column with samples of the shared widgets, several of them with values at the edge of
// what they must show. The theme and the KitState have to be set before the call, as the samples
// take their colours from the one and rely on ids registered in the other.
QWidget *elementsPage(int width) {
    const QLocale fr("fr");
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    layout->addWidget(caption("Avatars"));
    // The names begin with different kinds of character. The woman with a laptop and the flag are
    // each several code points shown as one sign, so cutting a name after one QChar would break
    // them.
    layout->addWidget(row({
        new Avatar({.name = "Alice Martin", .radius = 24, .online = true}),
        new Avatar({.name = "élodie", .radius = 24, .verified = true}),
        new Avatar({.name = "😀 smile", .radius = 24, .ephemeral = true, .verified = false}),
        new Avatar({.name = "👩‍💻 🇫🇷", .radius = 24}),
        new Avatar({.name = "李小龙", .radius = 24}),
    }));
    // Id 1 is the user for whom main registers a picture; the empty name has no letter to offer.
    layout->addWidget(row({
        new Avatar({.name = "Team", .radius = 24, .group = true}),
        new Avatar({.name = "Photo", .radius = 24, .userId = 1, .online = true}),
        new Avatar({.name = "", .radius = 16}),
        new Avatar({.name = "System", .radius = 24, .system = true}),
    }));

    layout->addWidget(caption("Names and tags"));
    const QFont nameFont = Theme::current().font(TextStyle::titleMedium);
    // The ids 2 and 3 have the badges "team" and "vip" in main, and 4 below has none.
    layout->addWidget(new NameWithTag("Camille Durand", nameFont, 2));
    layout->addWidget(new NameWithTag("A very long display name that has to be cut somewhere", nameFont, 3, {}, 13));
    layout->addWidget(new NameWithTag("No badge", nameFont, 4));
    // The two records describe the same account and differ only in the plan and its end date, so
    // the two AccountLevel widgets can be compared.
    const Me vip = Me::fromJson(Json::parse(
        R"({"id":1,"email":"a@b.c","username":"a","display_name":"A","role":"user","staff":"member","plan":"vip","plan_until":"2026-12-31T00:00:00Z"})"));
    const Me standard = Me::fromJson(Json::parse(
        R"({"id":1,"email":"a@b.c","username":"a","display_name":"A","role":"user","staff":"member","plan":"free"})"));
    layout->addWidget(new AccountLevel(vip, "2 Go"));
    layout->addWidget(new AccountLevel(standard));

    layout->addWidget(caption("Counts"));
    auto *bell = new QLabel;
    bell->setPixmap(toolkit::icon("notifications", Theme::current().color(ColorRole::onSurface)).pixmap(24, 24));
    // Fixed at the size of the pixmap, so that the badge sits against the icon and not against a
    // label stretched by the row.
    bell->setFixedSize(24, 24);
    auto *chat = new QLabel;
    chat->setPixmap(toolkit::icon("chat", Theme::current().color(ColorRole::onSurface)).pixmap(24, 24));
    chat->setFixedSize(24, 24);
    // 999 and 1000 stand on either side of the step from three digits to four.
    layout->addWidget(row({new CountBadge(3), new CountBadge(42, true), new CountBadge(999), new CountBadge(1000),
                           new CountBadge(7, false, 28), new CountBadgeOn(5, bell), new CountBadgeOn(1200, chat)}));

    layout->addWidget(caption("Formatters"));
    // One moment serves all the languages, so their lines differ by locale only. As it is the
    // current time, the pictures change from run to run.
    const QDateTime now = QDateTime::currentDateTime();
    for (const char *code : {"fr", "en", "de", "it"}) {
        const QLocale locale(QString::fromLatin1(code));
        // A single arg call fills all six places in one pass, so a percent sign inside a value is
        // not taken for a place. The size 1572864 is 1.5 times 1024 times 1024, which forces a
        // decimal separator to appear if the unit is counted in 1024s.
        layout->addWidget(text(QStringLiteral("%1 · %2 · %3 · %4 · %5 · %6")
                                   .arg(QString::fromLatin1(code), formatSize(locale, 1572864), formatTime(locale, now),
                                        formatShort(locale, now.addDays(-3), now), formatDay(locale, now.addDays(-9), now),
                                        numericDate(now))));
    }

    layout->addWidget(caption("Password"));
    // Three states side by side: nothing typed yet, with the helper text; a word with a digit; and
    // a mixed text of 16 characters, revealed so that its letters are drawn too.
    auto *empty = new PasswordField({.label = "Mot de passe", .helper = "10 caractères au moins", .strength = true});
    auto *weak = new PasswordField({.label = "Mot de passe", .strength = true});
    weak->field()->setText("motdepasse1");
    auto *strong = new PasswordField({.label = "Mot de passe", .strength = true});
    strong->field()->setText("Tq8#mZ2v!Lr9@xW4");
    strong->setRevealed(true);
    layout->addWidget(empty);
    layout->addWidget(weak);
    layout->addWidget(strong);

    layout->addWidget(caption("E-mail and phone"));
    auto *email = new QLineEdit("ann@example.com");
    // No label stands beside this field, so a screen reader gets its name from here.
    email->setAccessibleName("E-mail");
    styleTextField(email);
    email->setMinimumWidth(200);
    auto *emailRow = new QWidget;
    auto *emailLayout = new QHBoxLayout(emailRow);
    emailLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the spare width to the field and leaves the tick at its own size.
    emailLayout->addWidget(email, 1);
    emailLayout->addWidget(new EmailTick(email));
    layout->addWidget(emailRow);
    auto *phone = new QLineEdit;
    phone->setAccessibleName("Phone");
    styleTextField(phone);
    PhoneNumberFormatter::attach(phone);
    // The number is formatted before it is set, so the picture does not depend on how the attached
    // formatter treats text set by code.
    phone->setText(formatPhoneNumber("0033612345678"));
    layout->addWidget(phone);

    layout->addWidget(caption("Rows"));
    layout->addWidget(new ChoiceTile({"palette", "Couleur d'accent", "Bleu", true, {16, 12, 16, 12}, {}}));
    // A long title and subtitle, to show what the tile does with them at a width of 360.
    layout->addWidget(new ChoiceTile({"timer", "Suppression automatique des messages",
                                      "Après une semaine sans lecture, puis chaque nuit", true, {16, 12, 16, 12}, {}}));
    layout->addWidget(new ChoiceTile({"block", "Désactivé", "—", false, {16, 12, 16, 12}, {}}));
    layout->addWidget(new LanguageTile);
    layout->addWidget(new LanguageLink);
    layout->addWidget(new RestrictionBar({"spam", now.addDays(3)}));

    layout->addWidget(caption("Buttons"));
    auto *danger = new KitButton("Supprimer", KitButton::Style::filled);
    danger->setAccent(Theme::current().color(ColorRole::error), Theme::current().color(ColorRole::onError));
    auto *disabled = new KitButton("Indisponible", KitButton::Style::filled);
    disabled->setEnabled(false);
    layout->addWidget(row({new KitButton("Annuler", KitButton::Style::text), new KitButton("Confirmer", KitButton::Style::filled)}));
    layout->addWidget(row({danger, disabled}));
    // Takes the height left over, so the rows stay packed at the top when the window is taller
    // than they need.
    layout->addStretch(1);
    (void)fr;
    (void)width;
    return new PageBody(body, 720);
}

// Opens an overlay in a fresh window, grabs it, then closes it.
void overlayShot(int width, const QString &name, const std::function<void(Window &)> &open) {
    // A window per shot, so nothing of an earlier overlay can show in the next picture.
    Window w(width, 720, new QWidget);
    // open has to return while its overlay is still up; one that waited for an answer would never
    // reach the save below.
    open(w);
    QCoreApplication::processEvents();
    save(w.window.get(), name);
    // Closes from the top down until dismissTop reports that nothing was left. The events this
    // sets off then run while the window still exists.
    while (w.overlays->dismissTop()) {
    }
    QCoreApplication::processEvents();
}

// Takes all the pictures for one width under the current theme and variant. The widgets are built
// anew in each call, because they copy the theme's colours when they are made.
void renderAll(int width) {
    {
        auto *scroll = new QScrollArea;
        // Makes the page follow the width of the scroll area, so its height can be asked for that
        // width.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(elementsPage(width));
        // The height of 100 is only a start: the real one is known once the page has been laid
        // out.
        Window w(width, 100, scroll);
        // Tall enough to show every element at once.
        const int height = scroll->widget()->heightForWidth(width) + 8;
        // heightForWidth gives -1 for a page whose height does not depend on its width; that leads
        // to max(600, 7), so the window is still 600 high.
        w.window->resize(width, std::max(600, height));
        save(w.window.get(), QStringLiteral("elements"));
    }
    overlayShot(width, "confirm", [](Window &w) {
        confirmDialog(w.page, "Supprimer cette conversation pour vous ? Les messages restent chez les autres membres.",
                      "Supprimer", true);
    });
    overlayShot(width, "choice", [](Window &w) {
        // The choices are their own labels, so this identity function is passed twice.
        std::function<QString(const QString &)> key = [](const QString &s) { return s; };
        std::function<QString(const QString &)> icon = [](const QString &) { return QStringLiteral("schedule"); };
        pickChoice<QString>(w.page, {"1 jour", "1 semaine", "1 mois", "Jamais"}, "1 semaine", key, key,
                            "Messages éphémères", icon, "S'applique aux nouveaux messages de cette conversation.");
    });
    overlayShot(width, "language", [](Window &w) { showLanguageSheet(w.page); });
    overlayShot(width, "menu", [](Window &w) {
        showMenu(w.page, QPoint(40, 60),
                 {iconMenuItem(w.page, 1, "push_pin", "Épingler"), iconMenuItem(w.page, 2, "archive", "Archiver"),
                  iconMenuItem(w.page, 3, "delete", "Supprimer la conversation pour moi", true)});
    });
    overlayShot(width, "handsfree", [](Window &w) { showHandsfreeInfo(w.page, true); });
    overlayShot(width, "restriction", [](Window &w) { openRestriction(w.page); });
    overlayShot(width, "snack", [](Window &w) {
        // Lasts four seconds, while the picture is taken right after it is shown.
        w.snacks->show({"Impossible d'envoyer le message : serveur injoignable.", std::chrono::seconds(4),
                        Theme::current().color(ColorRole::error)});
    });
    {
        auto *email = new QLineEdit("ann@example.com");
        email->setAccessibleName("E-mail");
        styleTextField(email);
        auto *password = new PasswordField({.label = "Mot de passe"});
        auto *signIn = new KitButton("Se connecter", KitButton::Style::filled);
        // This is a page and not an overlay, so it becomes the content of the window and is saved
        // directly.
        Window w(width, 820, new AuthScaffold("Connexion", {email, password, signIn}, true));
        save(w.window.get(), QStringLiteral("auth"));
    }
}

} // namespace

int main(int argc, char **argv) {
    // Has to come before the QApplication, which loads its platform plugin when it is built.
    // "offscreen" needs no display; a platform already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    outputDir = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery"));
    // Creates the directory itself, with any missing parents.
    outputDir.mkpath(QStringLiteral("."));

    // Must outlive all the widgets that ask for it: KitState holds a plain pointer to this local
    // object.
    FakeKitState state;
    state.badges = {{2, "team"}, {3, "vip"}};
    state.avatarVersions = {{1, 1}};
    state.pictures = {{1, photo()}};
    state.restricted = Restriction{"harassment", QDateTime::currentDateTime().addDays(3)};
    KitState::setCurrent(&state);

    for (const bool dark : {false, true}) {
        for (const bool winter : {false, true}) {
            // Winter is drawn in the light theme only. That leaves three looks, and with two
            // widths renderAll runs six times.
            if (winter && dark)
                continue;
            state.season = winter;
            // Replaced before renderAll, so that the new widgets pick up these colours.
            Theme::setCurrent(Theme(toolkit::ColorScheme::fromSeed(0xFF1565C0, dark, toolkit::SchemeVariant::Fidelity), true));
            for (const int width : {360, 1000}) {
                // The first arg call fills the theme and season, the second the width: light,
                // winter and 360 give "light-winter-360".
                variant = QStringLiteral("%1%2-%3").arg(dark ? "dark" : "light", winter ? "-winter" : "").arg(width);
                renderAll(width);
            }
        }
    }
    // Withdraws the pointer before state goes out of scope.
    KitState::setCurrent(nullptr);
    return failures == 0 ? 0 : 1;
}
