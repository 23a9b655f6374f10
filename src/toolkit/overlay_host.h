#pragma once

#include "back_dispatcher.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <vector>

namespace toolkit {

class OverlayLayer;

// The in-window host of dialogs, sheets and menus: one child covering the
// window that dims what lies below and holds a stack of layers. Escape, a
// back request or a click on the backdrop dismisses the top layer; focus stays
// inside it. Code awaits a layer: the await ends when the layer closes, with
// the value it was closed with, or with none when it was dismissed, its page
// went away or the host itself was destroyed. The awaiting code resumes on the
// next turn of the event loop, never inside the click or the destructor.
class OverlayHost : public QWidget {
    Q_OBJECT
public:
    enum class Kind {
        dialog,  // centred card
        sheet,   // bottom sheet with a drag handle, scrolls when long
        menu,    // popup at an anchor point, no dimming
        page,    // a full page over the window
    };
    struct Options {
        Kind kind = Kind::dialog;
        QPoint anchor;           // for menus, in the host's coordinates
        QPointer<QWidget> page;  // closing this widget dismisses the layer
        bool dismissible = true; // false: Escape, back and the backdrop leave it open
        int sheetMaxPercent = 90; // a sheet's height at most, in percent of the window's
        // A sheet sized by dragging its handle, in percent of the window's height: it opens at `open`, follows
        // the drag between `least` and `most`, and closes when let go at `least`. Its content scrolls inside.
        struct SheetDrag {
            int open = 60;
            int least = 25;
            int most = 92;
        };
        std::optional<SheetDrag> sheetDrag;
    };

    explicit OverlayHost(QWidget *window);
    ~OverlayHost() override;

    // The host of the widget's window; none when the window has none.
    static OverlayHost *of(const QWidget *widget);

    // Shows `content` (the layer takes it over) as the new top layer.
    QCoro::Task<std::optional<QVariant>> show(QWidget *content, Options options);
    // Closes the layer holding `widget` with a result; false when it is in no layer.
    static bool finish(const QWidget *widget, const QVariant &result);
    // Dismisses the top layer unless it is not dismissible; false when there is none.
    bool dismissTop();

    int depth() const { return static_cast<int>(_layers.size()); }
    QWidget *topContent() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class OverlayLayer;
    void removeLayer(OverlayLayer *layer);
    void place(OverlayLayer *layer) const;
    void keepFocusInside(QWidget *now);
    static void focusFirstIn(QWidget *layer);

    std::vector<OverlayLayer *> _layers;
    qreal _dim = 0;
    BackDispatcher::Registration _back;
};

} // namespace toolkit
