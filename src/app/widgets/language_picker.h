#pragma once

#include <QCoroTask>
#include <QWidget>

// The sheet of the four interface languages; choosing one switches the
// interface at once and closes the sheet without waiting for the service.
QCoro::Task<> showLanguageSheet(QWidget *context);
// The own name of a language code, or the code when it is not offered.
QString languageOwnName(const QString &code);

// A centred text button showing the current language that opens the sheet.
class LanguageLink : public QWidget {
    Q_OBJECT
public:
    explicit LanguageLink(QWidget *parent = nullptr);
};

// A settings row with the current language that opens the sheet.
class LanguageTile : public QWidget {
    Q_OBJECT
public:
    explicit LanguageTile(QWidget *parent = nullptr);
};
