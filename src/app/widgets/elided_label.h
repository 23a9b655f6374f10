#pragma once

#include <QMargins>
#include <QWidget>

// Plain text on at most `maxLines` lines, the last cut with an ellipsis.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }
    void setMaxLines(int lines);
    void setColor(const QColor &color);
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return _maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QStringList lines(int width) const;
    void measureInk();

    QString _text;
    int _maxLines = 1;
    QColor _color;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Room for glyphs that reach past their line: the marks and deep descenders
    // of some scripts, and letters that overhang their advance at an edge.
    QMargins _inkRoom;
};
