#pragma once

#include "seasonal/sprites.h"

#include <QColor>
#include <QRandomGenerator>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;

namespace seasonal {

class OneShot;

struct FireworksSpark {
    double direction = 0;
    double radial = 0;
    double life = 0;
    double twinkle = 0;
};

// One rocket of the show: where it bursts (fractions of the area), when it
// is launched (seconds into the show), its size, colour and sparks.
struct FireworksShell {
    double x = 0;
    double y = 0;
    double start = 0;
    double scale = 0;
    QColor color;
    std::vector<FireworksSpark> sparks;
};

// The nine shells of a show, 120 sparks each.
std::vector<FireworksShell> makeFireworksShells(QRandomGenerator &random);
// The strength of the darkening of the area at show time t (0 .. 7 s).
double fireworksBackdropAlpha(double t, bool dark);
// Every light of the show at progress v (0 .. 1) in an area of that size.
Discs fireworksDiscs(const std::vector<FireworksShell> &shells, double v, QSizeF size);
void paintFireworks(QPainter &painter, QSizeF size, const std::vector<FireworksShell> &shells, double v, bool dark);

// The one-shot show of fireworks, 7 s long, that answers a New Year greeting.
// Every show is different. It lets every pointer event through and calls
// `done` when the show is over (after the frame when motion is reduced).
class Fireworks : public QWidget {
    Q_OBJECT
public:
    static constexpr int showMs = 7000;

    explicit Fireworks(std::function<void()> done, QWidget *parent = nullptr);

    double progress() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    OneShot *_show;
    std::vector<FireworksShell> _shells;
};

} // namespace seasonal
