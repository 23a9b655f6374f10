#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

class KitButton;
class QLabel;
class QLineEdit;

// What the edit sheet of one profile text is given.
struct ProfileEdit {
    QString title;
    QString initial;
    QString hint;
    int maxLength = 64;
    std::function<QCoro::Task<>(QString)> save;
};

// The content of the bottom sheet that edits one profile text: the field
// (with its counter), the failure under it, "cancel" and "save". Saving a
// text that trims to the initial one closes the sheet with nothing sent; a
// failed save shows under the field and the sheet stays open.
class ProfileEditSheet : public QWidget {
    Q_OBJECT
public:
    ProfileEditSheet(ProfileEdit edit, const QString &language, QWidget *parent = nullptr);

    QLineEdit *field() const { return _text; }

private:
    void save();
    QCoro::Task<> _save();

    ProfileEdit _edit;
    QString _language;
    QLineEdit *_text;
    QLabel *_counter;
    QLabel *_error;
    KitButton *_saveButton;
    bool _busy = false;
};

// Shows the sheet; true when the text was saved.
QCoro::Task<bool> editProfileText(QWidget *context, ProfileEdit edit, QString language);
