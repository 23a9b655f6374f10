#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Clock;
class Preferences;

// Settings of this device (not of the account), each under its own
// preferences key with a default and a validity rule. Nothing is cached: every
// getter reads the store, so several instances over one store always agree.
// Every setter writes the store, then calls the change callback once.
class DeviceSettings {
public:
    static constexpr int defaultQuietFrom = 1320; // 22:00
    static constexpr int defaultQuietTo = 420;    // 07:00
    // 1 January 2100, 00:00 UTC: save-to-gallery was never turned on.
    static constexpr qint64 neverSavedSince = 4102444800000;

    DeviceSettings(Preferences &preferences, std::function<void()> onChange, Clock &clock);

    bool quietHours() const;
    int quietFrom() const;
    int quietTo() const;
    bool notifyDirect() const;
    bool notifyGroups() const;
    bool notifyReactions() const;
    // Empty (the default sound), or one of "crystal", "drop", "echo", "chime", "none".
    QString notifySound() const;
    bool callLowData() const;
    bool callRelay() const;
    bool saveToGallery() const;
    QDateTime galleryFrom() const;
    // A picture name, "photo", "color:<name>", or empty (no wallpaper).
    QString wallpaper() const;
    bool hideContent() const;
    bool reduceMotion() const;
    bool privateKeyboard() const;
    bool keyChangeNotes() const;
    // Exactly six reactions, or none.
    std::optional<QStringList> quickReactions() const;
    // 0.9, 1.0, 1.15 or 1.3.
    double textScale() const;
    bool iconBadge() const;
    bool hdVideos() const;
    bool enterSends() const;
    bool gifAutoplay() const;

    void setQuietHours(bool on);
    void setQuietTimes(int from, int to);
    void setNotifyDirect(bool on);
    void setNotifyGroups(bool on);
    void setNotifyReactions(bool on);
    void setNotifySound(const QString &name);
    void setCallLowData(bool on);
    void setCallRelay(bool on);
    // Turning it on records the moment from which new media are saved.
    void setSaveToGallery(bool on);
    void setWallpaper(const QString &value);
    void setReduceMotion(bool on);
    void setKeyChangeNotes(bool on);
    // None removes the list.
    void setQuickReactions(const std::optional<QStringList> &reactions);
    void setTextScale(double scale);
    void setIconBadge(bool on);
    void setHdVideos(bool on);
    void setEnterSends(bool on);
    void setGifAutoplay(bool on);

    // Hands "hide_content" to the platform's screen-privacy service (whether
    // screen captures may show the window's content).
    QCoro::Task<> applyScreen(const std::function<QCoro::Task<>(bool hide)> &screenPrivacy) const;

    // Whether a local time of day falls in the quiet hours (seconds ignored).
    bool quietAt(const QTime &time) const;

    // The ARGB colour of a "color:<name>" wallpaper for the dark or light
    // theme; none for any other wallpaper.
    static std::optional<quint32> wallpaperColor(const QString &wallpaper, bool dark);

private:
    bool flag(const QString &key, bool fallback) const;
    int minutes(const QString &key, int fallback) const;
    void setFlag(const QString &key, bool value);

    Preferences &_preferences;
    std::function<void()> _onChange;
    Clock &_clock;
};
