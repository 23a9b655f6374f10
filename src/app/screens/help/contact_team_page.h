#pragma once

#include "widgets/settings_page.h"

#include <QCoroTask>

#include <optional>

class AppState;
class QPlainTextEdit;
class QLabel;
class KitButton;
class ChoiceTile;

// The subject codes of the contact form in the order offered: "appeal" only
// while the account has a current restriction.
QStringList contactSubjects(bool restricted);

// The contact form to the support staff: a subject, a message (at most 2000
// characters) and a warning that it is not end-to-end encrypted; once sent,
// the confirmation with the reference the staff filed it under.
class ContactTeamPage : public SettingsPage {
    Q_OBJECT
public:
    static constexpr int kMaxMessage = 2000;

    ContactTeamPage(AppState &state, std::optional<QString> subject = {}, QString message = {},
                    QWidget *parent = nullptr);

    // Whether the confirmation shows, and the reference it names (empty when
    // the service gave none).
    bool sent() const { return _sent; }
    const QString &reference() const { return _reference; }

private:
    QString text(const QString &key) const;
    QList<QWidget *> form();
    QList<QWidget *> confirmation();
    void refresh();
    void pickSubject();
    void send();

    AppState &_state;
    std::optional<QString> _subject;
    QString _message;
    bool _busy = false;
    bool _sent = false;
    QString _reference;
    ChoiceTile *_subjectTile = nullptr;
    QPlainTextEdit *_editor = nullptr;
    QLabel *_counter = nullptr;
    KitButton *_send = nullptr;
};

// Pushes the contact form on the caller's page stack; ends when it is closed.
QCoro::Task<> openContactTeam(QWidget *context, AppState &state, std::optional<QString> subject = {},
                              QString message = {});
