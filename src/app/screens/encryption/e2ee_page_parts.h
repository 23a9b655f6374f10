#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QCoroTask>
#include <QString>
#include <QWidget>

// Pushes a page over the window; completes when it has closed.
QCoro::Task<> showPage(QWidget *context, QWidget *page);

// The bar of a pushed page: a back arrow (key "page-back") that closes it, the
// title and, when given, a line under it cut with an ellipsis.
QWidget *pageBar(QWidget *page, const QString &title, const QString &subtitle = {});

// A section title with an information button (key "info-" followed by the
// info text's key) that explains the section in a dialog.
QWidget *infoSection(QWidget *context, const QString &language, const QString &sectionKey, const QString &infoTitleKey,
                     const QString &infoTextKey);

// A plain section title.
QWidget *sectionTitle(const QString &title);

// What a row of a card shows: a leading icon, a title, a subtitle and an
// optional trailing control.
struct CardRowSpec {
    QString icon;
    QColor iconColor;
    QString title;
    QString subtitle;
    QColor subtitleColor;
    QWidget *trailing = nullptr;
};

// A row that only shows; its trailing control acts.
class CardRow : public QWidget {
    Q_OBJECT
public:
    explicit CardRow(const CardRowSpec &spec, QWidget *parent = nullptr);
};

// A row that acts as a whole when tapped.
class CardButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CardButton(const CardRowSpec &spec, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
