#pragma once

#include "api/json_fwd.h"

#include <QString>
#include <QStringList>

#include <optional>

// One question to the assistant and what came back.
struct AssistantTurn {
    QString question;
    QString answer;  // empty while none
    QString topic;   // empty when none
    QStringList links;  // help article ids
    QString rated;   // empty when not rated
    bool local = false;
    std::optional<QString> error;

    // A turn saved with neither an error nor a topic reads back as unavailable.
    // A value of the wrong type fails with FormatException.
    static AssistantTurn fromJson(const Json &json);
    // A question that was refused as a secret is not kept.
    Json toJson() const;
    // Takes the answer, topic and links of the service's answer; a value of
    // the wrong type fails with FormatException and changes nothing.
    void take(const Json &answer);

    bool operator==(const AssistantTurn &) const = default;
};
