#include "layout_check.h"

#include "drawn_texts.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QWidget>

#include <cmath>
#include <map>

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

// Text may run past the edges of a view that shows a scroll bar that way (or
// of a text field): a person scrolls to read it. `ink` keeps only its part
// inside such views.
QRectF withinScrollingViews(const QWidget *root, const QWidget *widget, QRectF ink) {
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget()) {
        const QRectF port(w->mapTo(root, QPoint(0, 0)), w->size());
        bool across = false;
        bool down = false;
        if (qobject_cast<const QLineEdit *>(w)) {
            across = true;
        } else if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
                   area && area->viewport() == w) {
            across = area->horizontalScrollBar()->isVisible();
            down = area->verticalScrollBar()->isVisible();
        }
        if (across) {
            ink.setLeft(std::max(ink.left(), port.left()));
            ink.setRight(std::min(ink.right(), port.right()));
        }
        if (down) {
            ink.setTop(std::max(ink.top(), port.top()));
            ink.setBottom(std::min(ink.bottom(), port.bottom()));
        }
    }
    return ink;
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
// glyphs' own; the text's colour itself when nearly nothing else is there.
QColor background(const QImage &image, const QRectF &box, const QColor &text) {
    const qreal ratio = image.devicePixelRatio();
    const QRect area =
        QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect().adjusted(-2, -2, 2, 2).intersected(image.rect());
    std::map<int, std::pair<int, QColor>> bins;
    int others = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = line[x];
            if (near(pixel, text))
                continue;
            ++others;
            auto &[count, colour] = bins[(qRed(pixel) >> 4) << 8 | (qGreen(pixel) >> 4) << 4 | qBlue(pixel) >> 4];
            if (count++ == 0)
                colour = QColor::fromRgb(pixel);
        }
    }
    if (others * 10 < area.width() * area.height())
        return text;
    const auto most = std::ranges::max_element(bins, {}, [](const auto &bin) { return bin.second.first; });
    return most->second.second;
}

bool large(const QFont &font, const QWidget *widget) {
    const qreal pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * widget->logicalDpiY() / 72.0;
    return pixels >= 24 || (font.bold() && pixels >= 18.66);
}

bool readable(const QString &text) {
    return std::ranges::any_of(text, [](QChar c) { return c.isLetterOrNumber(); });
}

void checkTexts(QWidget *root, const QImage &rendered, QStringList &faults) {
    const QImage image = rendered.convertToFormat(QImage::Format_RGB32);
    for (const DrawnText &text : drawnTexts(root)) {
        if (!text.widget)
            continue;
        if (cut(root, text))
            faults << QStringLiteral("text cut: %1 in %2").arg(quoted(text.text), describe(text.widget));
        if (!text.widget->isEnabled() || !readable(text.text) || text.shown.isEmpty())
            continue;
        const QColor behind = background(image, text.shown, text.color);
        const double ratio = contrast(over(text.color, behind), behind);
        const double needed = large(text.font, text.widget) ? 3.0 : 4.5;
        if (ratio < needed)
            faults << QStringLiteral("contrast %1:1 under %2:1: %3 (%4 on %5) in %6")
                          .arg(ratio, 0, 'f', 1)
                          .arg(needed, 0, 'f', 1)
                          .arg(quoted(text.text), text.color.name(), behind.name(), describe(text.widget));
    }
}

bool isControl(const QWidget *widget) {
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return !label->text().isEmpty() || !label->pixmap().isNull();
    return widget->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton *>(widget);
}

void checkWidget(QWidget *widget, QStringList &faults) {
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && !widget->focusProxy()) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            faults << QStringLiteral("no accessible name: %1").arg(describe(widget));
    }
    QList<QWidget *> controls;
    for (QObject *child : widget->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || !w->isVisible())
            continue;
        checkWidget(w, faults);
        if (isControl(w))
            controls.append(w);
    }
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
    checkWidget(root, faults);
    checkTexts(root, rendered, faults);
    faults.removeDuplicates();
    return faults;
}

::testing::AssertionResult cleanLayout(QWidget *root, const QString &file) {
    const QImage rendered = root->grab().toImage();
    if (!file.isEmpty() && !rendered.save(file))
        return ::testing::AssertionFailure() << "could not save " << file.toStdString();
    const QStringList faults = layoutFaults(root, rendered);
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (file.isEmpty() ? QStringLiteral("layout") : file).toStdString() << ":\n  "
                                         << faults.join(QStringLiteral("\n  ")).toStdString();
}
