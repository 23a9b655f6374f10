#pragma once

#include <QCoroTask>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

class AppState;
class QWidget;

// What the profile opens of the settings and the support pages.

// The label of a wallpaper id: "wp_default" for none, "wp_photo" for a
// photo, else "wp_" and the id without its "color:" prefix; translated.
QString wallpaperLabel(const QLocale &locale, const QString &id);

// Shows a settings page above the window, with a way back; ends when it is closed.
QCoro::Task<> showSettingsPage(QWidget *context, QWidget *page);

// Makers of the pages of one conversation's notifications and disappearing messages.
std::function<QWidget *(qint64 conversationId)> chatNotificationsPage(AppState &state);
std::function<QWidget *(qint64 conversationId)> ephemeralPage(AppState &state);

// Opens the device-wide chat wallpaper page of the settings; ends when it is closed.
QCoro::Task<> openWallpaper(QWidget *context, AppState &state);

// Asks, then clears the chat's messages and keeps the chat.
QCoro::Task<> clearChat(QWidget *context, AppState &state, qint64 conversationId);

// Offers the groups I own or administer that the user is not in, and adds
// the user to the chosen one.
QCoro::Task<> addToGroup(QWidget *context, AppState &state, qint64 userId, QString name);
