#pragma once

#include "screens/settings/live_settings_page.h"

#include <QCoroTask>

class OutgoingFile;

// How the account presents itself: the photo, the display name and the
// status (each edited in a sheet), the way to the contact QR code and, on the
// "vip" plan, whether its badge shows. The page is drawn anew from the
// account record after every change.
class ProfileSettingsPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit ProfileSettingsPage(AppState &state, QWidget *parent = nullptr);

    static constexpr int kNameMax = 64;
    static constexpr int kStatusMax = 140;
    static constexpr qint64 kPhotoMaxBytes = 5'242'880;

    // Uploads a cropped photo, or says it is too large and sends nothing.
    QCoro::Task<> uploadPhoto(OutgoingFile photo);

protected:
    QList<QWidget *> content() override;

private:
    QWidget *header();
    QCoro::Task<> _edit(QString titleKey, QString initial, QString hintKey, int maxLength, bool status);
    QCoro::Task<> _photoMenu();
    QCoro::Task<> _changePhoto();
};
