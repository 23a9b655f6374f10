#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// The column of the 27 letter symbols over the list's right edge. A press
// and every move while pressed report the symbol under the pointer once per
// change of symbol; the release forgets it, so touching the same symbol again
// reports it again. Screen readers skip it: the list's headings serve them.
class LetterBar : public QWidget {
    Q_OBJECT
public:
    explicit LetterBar(std::function<void(const QString &symbol)> onSymbol, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {16, 405}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void touch(qreal y);

    std::function<void(const QString &)> _onSymbol;
    std::optional<int> _reported;
};
