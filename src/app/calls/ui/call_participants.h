#pragma once

#include <QList>
#include <QWidget>

// One tile of the participants of a group call.
struct CallParticipantTile {
    qint64 userId = 0;
    QString avatarName;
    QString label;
    bool muted = false;
    QString linkText;  // empty while the member's link is connected
};

// Who is in a group call: tiles 84 wide, wrapped in centred rows 8 apart,
// rows 12 apart; each with the avatar, the name, a muted mark and, while a
// member's link is not up, a second line with the avatar at half opacity.
class CallParticipants : public QWidget {
    Q_OBJECT
public:
    explicit CallParticipants(const QList<CallParticipantTile> &tiles, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int perRow(int width) const;
    void place();

    QList<QWidget *> _tiles;
};
