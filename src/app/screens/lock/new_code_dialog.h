#pragma once

#include <QDialog>

class KitButton;
class LockAccess;
class QLabel;
class QLineEdit;

// Creates or changes the secret code: the code twice, checked before saving.
//
// Control keys (object names): "codeField", "confirmField", "errorLine",
// "saveButton", "cancelButton".
class NewCodeDialog : public QDialog {
    Q_OBJECT
public:
    enum class Purpose { create, change };

    NewCodeDialog(LockAccess &access, Purpose purpose, const QString &language, QWidget *parent = nullptr);

    void save();

private:
    QCoro::Task<> store(QString code);
    void showError(const QString &key);

    LockAccess &_access;
    QString _language;
    QLineEdit *_code;
    QLineEdit *_confirm;
    QLabel *_error;
    KitButton *_save;
    bool _busy = false;
};
