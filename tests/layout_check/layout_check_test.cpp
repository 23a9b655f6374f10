// The layout check on small screens that each show one fault, and on ones
// that look right although they come close.
#include "layout_check.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Draws a caption and a second line under it, the way a custom-painted
// widget holds several texts.
class TwoLines : public QWidget {
public:
    explicit TwoLines(QWidget *parent) : QWidget(parent) {}

protected:
    // Each line gets its own box 20 pixels high and as wide as the widget, so a height of 40 shows
    // both. At height 30 the second box, from 20 to 40, loses its lower half.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, width(), 20), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Caption"));
        painter.drawText(QRect(0, 20, width(), 20), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Second line"));
    }
};

// The parent owns the new label. Its geometry is set directly, with no layout to move it, so a
// case decides to the pixel what fits.
QLabel *label(QWidget *parent, const QString &text, QRect geometry, const QString &style = {}) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

// `build` fills an empty root of 200 by 100 pixels before it is shown, and the widgets it makes
// belong to that root.
struct Case {
    const char *name;
    std::function<void(QWidget *)> build;
    // Compared as a prefix, so a case can pin a whole ratio or just the kind of fault.
    const char *fault;  // the start of the one fault expected; empty when clean
};

// Many faults stand beside a near miss that must stay silent. The overlapping buttons share 30 by
// 20 pixels, from (60, 20) to (90, 40); the pair side by side meets at x = 90 without sharing any.
// The painted caption starts at x = 160 in a root 200 wide, so only 40 of its 150 pixels show.
const Case cases[] = {
    {"label wider than itself",
     [](QWidget *root) { label(root, QStringLiteral("A sentence far too long for its box"), {10, 10, 80, 20}); },
     "text cut"},
    {"label elided by its widget",
     [](QWidget *root) {
         // Created empty because the elision needs the label's own font metrics. The text is
         // shortened to 80 pixels, the label's width, so what the label holds does fit.
         auto *l = label(root, {}, {10, 10, 80, 20});
         l->setText(l->fontMetrics().elidedText(QStringLiteral("A sentence far too long for its box"),
                                                Qt::ElideRight, 80));
     },
     ""},
    {"painted line past its parent's edge",
     [](QWidget *root) { (new TwoLines(root))->setGeometry(160, 10, 150, 20); },
     "text cut: \"Caption\""},
    {"painted second line cut by the widget's height",
     [](QWidget *root) { (new TwoLines(root))->setGeometry(10, 10, 150, 30); },
     "text cut: \"Second line\""},
    {"painted lines that fit", [](QWidget *root) { (new TwoLines(root))->setGeometry(10, 10, 150, 40); }, ""},
    {"long text in a view that scrolls",
     [](QWidget *root) {
         // Twenty lines are far taller than 60 pixels, but scrolling reaches them. The accessible
         // name keeps the case to that one question.
         auto *edit = new QTextEdit(root);
         edit->setAccessibleName(QStringLiteral("Notes"));
         edit->setPlainText(QStringLiteral("line\n").repeated(20));
         edit->setGeometry(10, 10, 150, 60);
     },
     ""},
    {"buttons over each other",
     [](QWidget *root) {
         (new QPushButton(QStringLiteral("Yes"), root))->setGeometry(10, 10, 80, 30);
         (new QPushButton(QStringLiteral("No"), root))->setGeometry(60, 20, 80, 30);
     },
     "overlap"},
    {"buttons side by side",
     [](QWidget *root) {
         (new QPushButton(QStringLiteral("Yes"), root))->setGeometry(10, 10, 80, 30);
         (new QPushButton(QStringLiteral("No"), root))->setGeometry(90, 10, 80, 30);
     },
     ""},
    {"button past the edge of a page that does not scroll",
     [](QWidget *root) { (new QPushButton(QStringLiteral("Go"), root))->setGeometry(120, 10, 120, 30); },
     "control cut: QPushButton"},
    {"grey small text on white",
     [](QWidget *root) { label(root, QStringLiteral("Faint"), {10, 10, 100, 30}, QStringLiteral("color: #888888; font-size: 14px")); },
     "contrast 3.5:1 under 4.5:1"},
    {"the same grey, large",
     [](QWidget *root) { label(root, QStringLiteral("Faint"), {10, 10, 150, 40}, QStringLiteral("color: #888888; font-size: 28px")); },
     ""},
    {"white on a light fill",
     [](QWidget *root) {
         // White on this pink comes to about 2:1. The label paints its own fill, so the text has
         // to be judged against that and not against the white root.
         label(root, QStringLiteral("Pill"), {10, 10, 100, 30}, QStringLiteral("color: white; background: #f0a0c0; font-size: 14px"));
     },
     "contrast"},
    {"check box drawn in the colour of its surface",
     [](QWidget *root) {
         // Fill and edge roles all turn white on the white root, while the text roles keep their
         // colours, so the caption stays readable and the box alone is at fault.
         auto *box = new QCheckBox(QStringLiteral("Remove"), root);
         QPalette palette = box->palette();
         for (const auto role : {QPalette::Base, QPalette::Window, QPalette::Button, QPalette::Light, QPalette::Dark,
                                 QPalette::Mid, QPalette::Shadow, QPalette::Midlight})
             palette.setColor(role, Qt::white);
         box->setPalette(palette);
         box->setGeometry(10, 10, 150, 30);
     },
     "control hard to see"},
    {"icon button without a name",
     [](QWidget *root) {
         // It has no text, icon or tooltip, yet takes the keyboard focus.
         auto *button = new QToolButton(root);
         button->setFocusPolicy(Qt::StrongFocus);
         button->setGeometry(10, 10, 30, 30);
     },
     "no accessible name: QToolButton"},
    {"icon button named by its tooltip",
     [](QWidget *root) {
         auto *button = new QToolButton(root);
         button->setFocusPolicy(Qt::StrongFocus);
         button->setToolTip(QStringLiteral("Close"));
         // Setting a tooltip leaves the accessibleName property empty, so it is copied over here.
         button->setAccessibleName(button->toolTip());
         button->setGeometry(10, 10, 30, 30);
     },
     ""},
};

class LayoutCheck : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(LayoutCheck, FindsExactlyTheFaultShown) {
    auto root = std::make_unique<QWidget>();
    // The #root selector keeps the white background from cascading to the children, which would
    // otherwise be styled too. It matches through the object name set next.
    root->setStyleSheet(QStringLiteral("QWidget#root { background: white; }"));
    root->setObjectName(QStringLiteral("root"));
    root->setAttribute(Qt::WA_StyledBackground);
    root->resize(200, 100);
    GetParam().build(root.get());
    root->show();
    // The widgets and the picture must show the same state, so the grab comes after the build and
    // the show.
    const QStringList faults = layoutFaults(root.get(), root->grab().toImage());
    const QString expected = QString::fromUtf8(GetParam().fault);
    if (expected.isEmpty()) {
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    } else {
        // An assertion that stops the test, since first() below needs a non-empty list.
        ASSERT_EQ(faults.size(), 1) << faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(faults.first().startsWith(expected)) << faults.first().toStdString();
    }
}

// Test names may hold only letters, digits and underscores, so each run of other characters
// becomes one underscore: "parent's edge" gives "parent_s_edge". Two case names that differ only
// in such characters would collide.
INSTANTIATE_TEST_SUITE_P(Fixtures, LayoutCheck, ::testing::ValuesIn(cases), [](const auto &info) {
    QString name = QString::fromUtf8(info.param.name);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    return name.toStdString();
});
