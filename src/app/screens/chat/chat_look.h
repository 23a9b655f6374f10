#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppState;
class QPainter;
namespace seasonal {
class WinterBackdrop;
}

// The chat text size: the given scale, else the device's setting, else 1.
double chatTextFactor(std::optional<double> scale, AppState *state);

// Draws its child with the chat text size: the texts of the child sized by
// `useChatTextSize` or painted with `chatFont` are scaled by the factor, on
// top of the system's own scaling (which Qt applies to every pixel).
class ChatTextScale : public QWidget {
    Q_OBJECT
public:
    ChatTextScale(AppState *state, QWidget *child, std::optional<double> scale = std::nullopt,
                  QWidget *parent = nullptr);

    double factor() const { return _factor; }
    // The factor in force for a widget: that of the nearest ChatTextScale around it, else 1.
    static double factorFor(const QWidget *widget);
    // Sizes the texts of a part placed inside after the fact.
    static void applyTo(QWidget *root);

private:
    void refresh();

    QPointer<AppState> _state;
    std::optional<double> _scale;
    double _factor = 1.0;
};

// A font of `pixelSize` scaled by the chat text size around the widget.
QFont chatFont(const QWidget *widget, QFont base, int pixelSize);
// Gives a widget's own font that size, scaled now and whenever the chat text size changes.
void useChatTextSize(QWidget *widget, int pixelSize);

// The asset path of a built-in wallpaper for a theme brightness.
QString wallpaperAsset(const QString &name, bool dark, bool small);

// Draws one wallpaper id filling a rectangle: a colour, the user's photo
// under a veil, or a built-in picture scaled to cover. The empty id, a photo
// without bytes and bytes that do not decode draw nothing.
class WallpaperPicture {
public:
    void paint(QPainter &painter, const QRect &box, const QString &wallpaper, const QByteArray &photo, bool dark,
               bool small = false);

private:
    // The decoded picture, kept while the same source is drawn.
    QString _source;
    QImage _image;
    QPixmap _cover;
};

// The wallpaper behind a conversation's body, and the winter scene over it
// in the season. Its child fills it and carries the control key "chat-child".
class ChatBackdrop : public QWidget {
    Q_OBJECT
public:
    ChatBackdrop(AppState &state, bool showWallpaper, QWidget *child, QWidget *parent = nullptr);

    // The wallpaper drawn now (empty for none).
    QString wallpaper() const { return _wallpaper; }

Q_SIGNALS:
    // What is drawn behind the child changed.
    void wallpaperChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    AppState &_state;
    seasonal::WinterBackdrop *_winter;
    bool _showWallpaper;
    QString _wallpaper;
    size_t _photoKey = 0;
    WallpaperPicture _picture;
};

// Whether anything is drawn behind conversations (a wallpaper or the season's scenery).
bool chatScenery(AppState *state);
