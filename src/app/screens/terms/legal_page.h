#pragma once

#include "api/json.h"

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

#include <exception>
#include <optional>

class AuthState;
class QVBoxLayout;

// Opens an address in the external browser, only when it is an http, https
// or mailto one; false when it was refused.
bool openInBrowser(const QUrl &url);

// One legal document ("terms", any other kind reads as the privacy policy)
// in the interface language: a progress indicator while it loads, the
// failure with "retry", or the document with its sections.
class LegalPage : public QWidget {
    Q_OBJECT
public:
    LegalPage(AuthState &state, QString kind, QWidget *parent = nullptr);

    const QString &kind() const { return _kind; }
    // Loads the document; a result that arrives after the page has gone changes nothing.
    QCoro::Task<> _load();
    // Clears the failure (the progress indicator shows again) and loads again.
    void retry();

private:
    void render();
    QWidget *documentView(const Json &document);

    AuthState &_state;
    QString _kind;
    std::optional<Json> _document;
    std::optional<QString> _failure;
    QVBoxLayout *_body;
    QWidget *_shown = nullptr;
};

// Opens the legal page of a kind above the current page; ends when it is closed.
QCoro::Task<> openLegal(QWidget *context, AuthState &state, QString kind);
