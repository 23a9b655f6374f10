#pragma once

#include <QLocale>
#include <QWidget>

#include <functional>
#include <optional>

class LabelledField;

// The profile texts of a new account, kept by the screen that shows them.
struct ProfileTexts {
    QString displayName;
    QString username;
    QString phone;
    QString password;
    QString confirmation;
    // The username holds text the user typed: the display name no longer suggests one.
    bool usernameTyped = false;
};

// Why a new account's profile cannot be sent yet: the translation key of the
// form's message, or none when the fields' own hints say it (a bad username).
struct ProfileRefusal {
    std::optional<QString> messageKey;
};

// The password rules first, then the username rule; none when both pass.
std::optional<ProfileRefusal> profileRefusal(const ProfileTexts &texts);

// The five fields of a new account: display name, username (suggested from
// the display name until the user types one), optional phone number,
// password with its strength bar, and the confirmation, whose submit runs
// the owner's action.
class ProfileFields : public QWidget {
    Q_OBJECT
public:
    ProfileFields(const QString &language, ProfileTexts &texts, std::function<void()> submit, bool showFieldErrors,
                  QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNameErrors();

    QLocale _language;
    ProfileTexts &_texts;
    bool _showFieldErrors;
    LabelledField *_displayName;
    LabelledField *_username;
    QWidget *_phone;
};
