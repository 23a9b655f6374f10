#include "layout_check.h"

#include "drawn_texts.h"
#include "known_layout_faults.h"
#include "png_file.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QCheckBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Anti-aliasing and the rounding of glyph bounds.
constexpr qreal tolerance = 1.0;

QString describe(const QWidget *widget) {
    if (!widget)
        return QStringLiteral("(gone)");
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += QLatin1Char('#') + widget->objectName();
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (!parent->objectName().isEmpty() && !parent->objectName().startsWith(QLatin1String("qt_"))) {
            text += QStringLiteral(" in #") + parent->objectName();
            break;
        }
    }
    return text;
}

QString quoted(const QString &text) {
    return QLatin1Char('"') + (text.size() > 40 ? text.left(39) + QChar(0x2026) : text) + QLatin1Char('"');
}

struct Scrolling {
    bool across = false;
    bool down = false;
};

// Whether what lies inside `w` scrolls past its edges with a sign of it: a
// scroll bar shown that way, or the caret of a text field.
Scrolling scrolling(const QWidget *w) {
    if (qobject_cast<const QLineEdit *>(w))
        return {true, false};
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget()); area && area->viewport() == w)
        return {area->horizontalScrollBar()->isVisible(), area->verticalScrollBar()->isVisible()};
    return {};
}

QRectF inRoot(const QWidget *root, const QWidget *w) { return {QPointF(w->mapTo(root, QPoint(0, 0))), QSizeF(w->size())}; }

void keepWithin(QRectF &box, const QRectF &port, Scrolling axes) {
    if (axes.across) {
        box.setLeft(std::max(box.left(), port.left()));
        box.setRight(std::min(box.right(), port.right()));
    }
    if (axes.down) {
        box.setTop(std::max(box.top(), port.top()));
        box.setBottom(std::min(box.bottom(), port.bottom()));
    }
}

// Text may run past the edges of a view that scrolls that way: a person
// scrolls to read it. `ink` keeps only its part inside such views.
QRectF withinScrollingViews(const QWidget *root, const QWidget *widget, QRectF ink) {
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget())
        keepWithin(ink, inRoot(root, w), scrolling(w));
    return ink;
}

// The part of `control` that the widgets above it let through, scrolling
// views aside.
QRectF visiblePart(const QWidget *root, const QWidget *control) {
    QRectF seen = inRoot(root, control);
    Scrolling scrolled;  // the ways a view below has already let it scroll
    for (const QWidget *w = control->parentWidget(); w; w = w->parentWidget()) {
        const Scrolling axes = scrolling(w);
        scrolled = {scrolled.across || axes.across, scrolled.down || axes.down};
        keepWithin(seen, inRoot(root, w), {!scrolled.across, !scrolled.down});
        if (w == root)
            break;
    }
    return seen;
}

bool cut(const QWidget *root, const DrawnText &text) {
    const QRectF ink = withinScrollingViews(root, text.widget, text.ink);
    const QRectF shown = text.shown.intersected(ink);
    if (shown.isEmpty())
        return false;
    return shown.left() > ink.left() + tolerance || shown.top() > ink.top() + tolerance ||
           shown.right() < ink.right() - tolerance || shown.bottom() < ink.bottom() - tolerance;
}

double luminance(const QColor &colour) {
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor &top, const QColor &bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

bool near(QRgb a, const QColor &b) {
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue()) < 48;
}

// The colour most of the pixels around the glyphs have that are not the
// glyphs' own (`text`, when valid); the text's colour itself when nearly
// nothing else is there.
QColor background(const QImage &image, const QRectF &box, const QColor &text) {
    const qreal ratio = image.devicePixelRatio();
    const QRect area =
        QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect().adjusted(-2, -2, 2, 2).intersected(image.rect());
    // Colours by their top four bits a channel: how many pixels, and the first one's colour. The bins met
    // are listed, so that finding the fullest looks at a few bins instead of all of them.
    constexpr int binCount = 1 << 12;
    std::array<int, binCount> counts{};
    std::array<QRgb, binCount> firsts{};
    std::vector<int> met;
    int others = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = line[x];
            if (text.isValid() && near(pixel, text))
                continue;
            ++others;
            const int bin = (qRed(pixel) >> 4) << 8 | (qGreen(pixel) >> 4) << 4 | qBlue(pixel) >> 4;
            if (counts[bin]++ == 0) {
                firsts[bin] = pixel;
                met.push_back(bin);
            }
        }
    }
    if (text.isValid() && others * 10 < area.width() * area.height())
        return text;
    if (others == 0)
        return text;
    // The fullest bin; of equally full ones, the lowest.
    int most = met.front();
    for (const int bin : met)
        if (counts[bin] > counts[most] || (counts[bin] == counts[most] && bin < most))
            most = bin;
    return QColor::fromRgb(firsts[most]);
}

// Glyphs of an icon font are pictures, not words: 3:1 is their minimum.
bool icon(const QFont &font) { return font.family().contains(QLatin1String("Icons")); }

bool large(const QFont &font, const QWidget *widget) {
    const qreal pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * widget->logicalDpiY() / 72.0;
    return pixels >= 24 || (font.bold() && pixels >= 18.66);
}

// Whether another widget lies over `widget` at `point` (a dialog, a dimmed
// backdrop, a child): the pixels there are not what the text stands on.
bool covered(QWidget *root, const QWidget *widget, const QPointF &point) {
    const QWidget *top = root->childAt(point.toPoint());
    if (top && top != widget && !top->isAncestorOf(widget))
        return true;
    // The overlay host's backdrop takes no clicks of its own, yet dims what lies below.
    const auto *overlay = root->findChild<QWidget *>(QStringLiteral("overlay-host"));
    if (!overlay || !overlay->isVisible() || overlay->isAncestorOf(widget))
        return false;
    // A text partly out of the window is judged by its part inside.
    const QPoint inside(std::clamp(int(point.x()), 0, root->width() - 1), std::clamp(int(point.y()), 0, root->height() - 1));
    return overlay->geometry().contains(overlay->parentWidget()->mapFrom(root, inside));
}

bool readable(const QString &text) {
    return std::ranges::any_of(text, [](QChar c) { return c.isLetterOrNumber(); });
}

// A shadow or halo: the same text drawn again over it a pixel or two away.
bool drawnOver(const QList<DrawnText> &texts, qsizetype index) {
    const DrawnText &under = texts[index];
    for (qsizetype later = index + 1; later < texts.size(); ++later) {
        const DrawnText &over = texts[later];
        if (over.widget == under.widget && over.text == under.text &&
            (over.ink.center() - under.ink.center()).manhattanLength() <= 3)
            return true;
    }
    return false;
}

void checkTexts(QWidget *root, const QImage &rendered, QStringList &faults) {
    const QImage image = rendered.convertToFormat(QImage::Format_RGB32);
    const QList<DrawnText> texts = drawnTexts(root);
    for (qsizetype index = 0; index < texts.size(); ++index) {
        const DrawnText &text = texts[index];
        if (!text.widget || drawnOver(texts, index))
            continue;
        if (cut(root, text))
            faults << QStringLiteral("text cut: %1 in %2").arg(quoted(text.text), describe(text.widget));
        if (!text.widget->isEnabled() || !readable(text.text) || text.shown.isEmpty() ||
            covered(root, text.widget, text.shown.center()))
            continue;
        const QColor behind = background(image, text.shown, text.color);
        const double ratio = contrast(over(text.color, behind), behind);
        const double needed = icon(text.font) || large(text.font, text.widget) ? 3.0 : 4.5;
        if (ratio < needed)
            faults << QStringLiteral("contrast %1:1 under %2:1: %3 (%4 on %5) in %6")
                          .arg(ratio, 0, 'f', 1)
                          .arg(needed, 0, 'f', 1)
                          .arg(quoted(text.text), text.color.name(), behind.name(), describe(text.widget));
    }
}

// The box of a check box or the ring of a radio button needs 3:1 against
// what surrounds it, like any picture a person must make out.
void checkIndicators(QWidget *root, const QImage &image, QStringList &faults) {
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        const bool box = qobject_cast<QCheckBox *>(button);
        if ((!box && !qobject_cast<QRadioButton *>(button)) || !button->isVisible() || !button->isEnabled())
            continue;
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect mark = button->style()->subElementRect(
            box ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, button);
        const QRectF logical(QPointF(button->mapTo(root, mark.topLeft())), QSizeF(mark.size()));
        const qreal ratio = image.devicePixelRatio();
        const QRect area = QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect().intersected(image.rect());
        if (area.isEmpty() || covered(root, button, logical.center()))
            continue;
        // What lies just before the mark: the surface the control stands on.
        const QColor around = background(image, QRectF(logical.left() - 4, logical.top(), 3, logical.height()), QColor());
        if (!around.isValid())
            continue;
        double best = 1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), around));
        if (best < 3.0)
            faults << QStringLiteral("control hard to see (%1:1 under 3.0:1): %2").arg(best, 0, 'f', 1).arg(describe(button));
    }
}

bool isControl(const QWidget *widget) {
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return !label->text().isEmpty() || !label->pixmap().isNull();
    return widget->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton *>(widget);
}

bool takesTab(const QWidget *widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisible() && !widget->focusProxy();
}

// A page or a dialog that takes the focus to hand it on to the controls
// inside it is not a control of its own.
bool holdsControls(const QWidget *widget) {
    const QList<QWidget *> inside = widget->findChildren<QWidget *>();
    return std::ranges::any_of(inside, [](const QWidget *w) { return !w->isWindow() && takesTab(w); });
}

// Nor is a view that takes the focus only to scroll what it shows: its texts
// name themselves. Text fields and lists of items are controls.
bool scrollsOnly(const QWidget *widget) {
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return text->isReadOnly();
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(widget))
        return text->isReadOnly();
    return qobject_cast<const QAbstractScrollArea *>(widget) && !qobject_cast<const QAbstractItemView *>(widget);
}

// A control reaching past the edge of a widget above it that does not
// scroll that way: the screen is too narrow or too short for it.
bool controlCut(const QWidget *root, const QWidget *control) {
    const QRectF box = inRoot(root, control);
    const QRectF seen = visiblePart(root, control);
    return seen.width() > 0 && seen.height() > 0 &&
           (seen.width() < box.width() - tolerance || seen.height() < box.height() - tolerance);
}

void checkWidget(QWidget *root, QWidget *widget, QStringList &faults) {
    if (widget != root && isControl(widget) && controlCut(root, widget))
        faults << QStringLiteral("control cut: %1").arg(describe(widget));
    if (takesTab(widget) && !holdsControls(widget) && !scrollsOnly(widget)) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            faults << QStringLiteral("no accessible name: %1").arg(describe(widget));
    }
    QList<QWidget *> controls;
    for (QObject *child : widget->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || !w->isVisible())
            continue;
        checkWidget(root, w, faults);
        if (isControl(w))
            controls.append(w);
    }
    // The overlay host stacks its pages and dialogs over each other on purpose.
    if (widget->objectName() == u"overlay-host")
        return;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QRect both = controls[i]->geometry().intersected(controls[j]->geometry()).intersected(widget->rect());
            if (both.width() > 1 && both.height() > 1)
                faults << QStringLiteral("overlap: %1 and %2").arg(describe(controls[i]), describe(controls[j]));
        }
    }
}

} // namespace

QStringList layoutFaults(QWidget *root, const QImage &rendered) {
    QStringList faults;
    checkWidget(root, root, faults);
    checkTexts(root, rendered, faults);
    checkIndicators(root, rendered.convertToFormat(QImage::Format_RGB32), faults);
    faults.removeDuplicates();
    return faults;
}

// Faults known and not mended yet are printed, not failed on.
::testing::AssertionResult cleanLayout(QWidget *root, const QString &file) {
    const QImage rendered = root->grab().toImage();
    if (!file.isEmpty() && !writePngFile(rendered, file))
        return ::testing::AssertionFailure() << "could not save " << file.toStdString();
    QStringList faults;
    for (const QString &fault : layoutFaults(root, rendered)) {
        const bool known = std::ranges::any_of(knownLayoutFaults(), [&fault](const QString &pattern) {
            return QRegularExpression(pattern).match(fault).hasMatch();
        });
        if (known)
            qInfo().noquote() << "known layout fault, not mended yet:" << file << fault;
        else
            faults << fault;
    }
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (file.isEmpty() ? QStringLiteral("layout") : file).toStdString() << ":\n  "
                                         << faults.join(QStringLiteral("\n  ")).toStdString();
}
