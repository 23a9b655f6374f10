#pragma once

#include "calls/call_path.h"

#include <QAbstractButton>

// The connection indicator of a running call: a small chip with a signal
// icon and a quality dot, which a tap unfolds into the pill that names the
// path, the protocol and the round-trip time. A slow connection always shows
// the pill, in red. Whether it is unfolded holds for every indicator until
// the application ends.
class CallPathDetails : public QAbstractButton {
    Q_OBJECT
public:
    CallPathDetails(const CallPath &path, bool overVideo, QWidget *parent = nullptr);

    void setPath(const CallPath &path);
    // Every indicator shown inside the widget follows a new measure of the path.
    static void showPathIn(const QWidget &root, const CallPath &path);
    bool showsPill() const;
    static bool unfolded() { return _unfolded; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void flip();
    QString pillText() const;
    void describe();

    static inline bool _unfolded = false;
    CallPath _path;
    bool _overVideo;
};
