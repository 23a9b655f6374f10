#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

// The initials of a name: the first user-perceived character of its first
// one or two words, upper-cased; "?" for a blank name.
QString avatarInitials(const QString &name);
// The palette index (0 to 7) of a name: its Jenkins one-at-a-time hash over
// UTF-16 units, kept to 30 bits, modulo 8. The same name has the same colour everywhere.
int avatarColorIndex(const QString &name);
QColor avatarColor(const QString &name);

// What an avatar shows.
struct AvatarSpec {
    QString name;
    qreal radius = 20;
    bool group = false;
    std::optional<qint64> userId;
    std::optional<qint64> conversationId;  // for groups
    std::optional<qint64> avatarVersion;   // when the state knows none
    std::optional<bool> online;
    bool ephemeral = false;
    std::optional<bool> verified;
    bool system = false;
    std::function<void()> onTap;
    QPixmap picture;  // a photo at hand: shown as it is, nothing is loaded
};

// A round picture of a person or group: the loaded photo, else the initials
// (or the group icon) on the name's colour, with its badges.
class Avatar : public QWidget {
    Q_OBJECT
public:
    explicit Avatar(AvatarSpec spec, QWidget *parent = nullptr);

    const AvatarSpec &spec() const { return _spec; }
    bool hasPicture() const { return !_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Badge {
        QRectF box;
        QString icon;
        QColor fill;
        QString explanation;
    };
    QList<Badge> badges() const;
    void refresh();
    void load(bool group, qint64 id, qint64 version);

    AvatarSpec _spec;
    QPixmap _picture;
    QString _loadedKey;
};

// The application's own round face for its system conversation, the assistant and the app.
enum class QuorinFace { app, assistant, system };
class QuorinAvatar : public QWidget {
    Q_OBJECT
public:
    QuorinAvatar(int size, bool seasonal, QuorinFace face, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _seasonal;
    QuorinFace _face;
};

// Paints a brand face into a circle.
void paintQuorinFace(QPainter &painter, const QRectF &box, QuorinFace face, bool seasonal);

// The application's artwork: the full picture (115 by 212) at a width, or the
// square tile; the seasonal variant follows the season unless told.
class QuorinArt : public QWidget {
    Q_OBJECT
public:
    QuorinArt(int size, bool full, std::optional<bool> seasonal = std::nullopt, bool rounded = false,
              QWidget *parent = nullptr);

    // Rounds the top corners, for a card that clips its content.
    void setTopCorners(qreal radius) { _topCorners = radius; }

    bool hasHeightForWidth() const override { return _full; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _size;
    bool _full;
    std::optional<bool> _seasonal;
    bool _rounded;
    qreal _topCorners = 0;
};

// The folder of the application's assets: the one the runner names at start,
// else "app_assets" in the data folder beside the program.
QString brandAssetsFolder();
void setBrandAssetsFolder(const QString &folder);
// The file of an application asset in that folder; empty when missing.
QString brandAssetPath(const QString &relative);
