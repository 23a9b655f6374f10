#pragma once

#include <QList>
#include <QWidget>

// The frame of the signed-out screens: a centred, scrollable column at most
// 420 wide holding a card (the artwork, the title and the children) and the
// language link under it. In the winter look the card is translucent.
class AuthScaffold : public QWidget {
    Q_OBJECT
public:
    AuthScaffold(const QString &title, const QList<QWidget *> &children, bool winter, QWidget *parent = nullptr);

    bool winterLook() const { return _winter; }

private:
    bool _winter;
};
