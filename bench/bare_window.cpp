// The yardstick of the runner's benchmark: a bare Qt window of the same size,
// which prints "frame" once it has drawn its first frame.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {

class BareWindow : public QMainWindow {
protected:
    void paintEvent(QPaintEvent *event) override {
        QMainWindow::paintEvent(event);
        if (_reported)
            return;
        _reported = true;
        QTimer::singleShot(0, this, [] {
            std::puts("frame");
            std::fflush(stdout);
        });
    }

private:
    bool _reported = false;
};

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("Velmora"));
    window.move(10, 10);
    window.resize(1200, 800);
    window.setCentralWidget(new QWidget);
    window.show();
    return QApplication::exec();
}
