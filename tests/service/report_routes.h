#pragma once

#include "api/json.h"

#include <QObject>
#include <QString>

#include <map>
#include <vector>

class LoopbackService;

// What accounts told the service about themselves and sent to its staff,
// their stored files and storage settings, and the assistant's answers.
class SupportDesk : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Bodies as posted, oldest first, with the sender's id under "reporter_id"
    // (a report's own "user_id" is the reported user).
    std::vector<Json> reports;
    std::vector<Json> supportMessages;
    // The last PUT /api/me/client of each account.
    std::map<qint64, Json> clients;
    // The storage summary of each account, as GET /api/me/storage answers it.
    std::map<qint64, Json> storage;
    // The files each account stores, as GET /api/me/storage/files lists them.
    std::map<qint64, std::vector<Json>> files;
    // Whether the assistant answers; a question then gets `assistantAnswer`.
    bool assistantOnline = true;
    Json assistantAnswer = Json{{"answer", "Open the settings."}, {"topic", "settings"}, {"links", Json::array()}};
    std::vector<Json> assistantQuestions;
    std::vector<Json> ratings;

    Json storageOf(qint64 userId);
};

// The service's desk; made with the service.
SupportDesk &supportDesk(LoopbackService &service);
