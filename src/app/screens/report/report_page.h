#pragma once

#include "api/message.h"
#include "widgets/settings_page.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class AppState;
class BusyButton;
class KitButton;
class QPlainTextEdit;
class ReportChoiceRow;

// The report about a user, or about one message of theirs, to the service's
// staff: a reason, a comment, the messages around it when the user lets them
// go along (their plain text leaves the device), and a block in the same step.
// The page ends with true after a report was sent, with false when left.
class ReportPage : public SettingsScaffold {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 600;
    static constexpr int kMaxComment = 1000;

    ReportPage(AppState &state, qint64 userId, QString name, std::optional<qint64> conversationId,
               std::optional<Message> message, QWidget *parent = nullptr);

    // The messages offered with the report, fixed when the page is made.
    const QList<Message> &context() const { return _context; }

private:
    QList<Message> offeredContext() const;
    QWidget *reasonsCard();
    QWidget *commentField();
    QList<QWidget *> contextParts();
    QWidget *preview();
    QWidget *sendButton();
    QString senderName(const Message &message) const;
    void togglePreview();
    void dimPreview();
    void updateSend();
    QCoro::Task<> send();

    AppState &_state;
    const qint64 _userId;
    const QString _name;
    const std::optional<qint64> _conversationId;
    const std::optional<Message> _message;
    QList<Message> _context;
    std::optional<QString> _reason;
    bool _busy = false;
    QPlainTextEdit *_comment = nullptr;
    ReportChoiceRow *_include = nullptr;
    ReportChoiceRow *_block = nullptr;
    KitButton *_previewToggle = nullptr;
    QWidget *_preview = nullptr;
    QList<QWidget *> _previewLines;
    BusyButton *_send = nullptr;
};

// Shows the report page above the application; true when a report was sent.
QCoro::Task<bool> openReport(QWidget *context, AppState &state, std::optional<qint64> conversationId, QString name,
                             qint64 userId, std::optional<Message> message = std::nullopt);
