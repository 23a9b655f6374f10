#pragma once

#include <QProxyStyle>

namespace toolkit {

// The application's style: the platform's, with one thin scroll bar in place
// of the stock one with arrow buttons (a rounded handle in the text colour
// over no groove, dragged or paged by clicks beside it), and check boxes
// outlined in the text colour, so that they show on dark surfaces too.
class AppStyle : public QProxyStyle {
public:
    AppStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

    // Makes it the style of the running application, once.
    static void install();
};

} // namespace toolkit
