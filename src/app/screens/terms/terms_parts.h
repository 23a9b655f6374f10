#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

class AuthState;

// The summary of the rules: content and sanctions, and, when asked, the
// end-to-end encryption row first.
QWidget *termsPoints(const QString &language, bool withEncryption);

// The acceptance sentence: "terms_accept" with its {terms} and {privacy}
// markers as links that open the legal pages above the current page.
class AcceptText : public QLabel {
    Q_OBJECT
public:
    explicit AcceptText(AuthState &state, QWidget *parent = nullptr);
};

// Whether the window holding `view` leaves room to pin the buttons below the text.
bool roomy(const QWidget *view);
