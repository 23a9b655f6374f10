/*
 * Converts an assistant turn to and from its stored JSON and merges a service reply into an
 * existing turn. Stored turns and replies share one reader, which differs only in the key that
 * holds the answer text.
 */
#include "state/assistant_turn.h"

#include "api/json_read.h"

namespace {

// The answer's fields as the service writes them, and as a stored turn holds
// them under its own names; a value of the wrong type fails the turn.
void takeAnswer(AssistantTurn &turn, const JsonFields &fields, const char *answerKey) {
    // All three values are read into locals before a member is assigned, so a throw here leaves
    // the turn untouched; `take` relies on that.
    QString answer = fields.text(answerKey, QString());
    QString topic = fields.text("topic", QString());
    QStringList links;
    // A link that is not a string is kept as its JSON text, so the number 12 becomes "12".
    for (const Json &link : fields.list("links"))
        links << (link.is_string() ? toQString(link.get<std::string>()) : toQString(link.dump()));
    turn.answer = std::move(answer);
    turn.topic = std::move(topic);
    turn.links = std::move(links);
}

}  // namespace

AssistantTurn AssistantTurn::fromJson(const Json &json) {
    const JsonFields fields(json, "AssistantTurn");
    AssistantTurn turn;
    turn.question = fields.text("q", QString());
    turn.rated = fields.text("rated", QString());
    // Read leniently: a value that is not a boolean counts as false.
    const Json *local = fields.find("local");
    turn.local = local && local->is_boolean() && local->get<bool>();
    turn.error = fields.optionalText("error");
    takeAnswer(turn, fields, "a");
    // Has to follow `takeAnswer`, which fills the topic. A stored error is kept as it is.
    if (!turn.error && turn.topic.isEmpty())
        turn.error = QStringLiteral("assistant_unavailable");
    return turn;
}

Json AssistantTurn::toJson() const {
    Json json = Json::object();
    // An unset error compares unequal, so the question is then written in full.
    json["q"] = error == QLatin1String("secret") ? std::string() : toStdString(question);
    json["a"] = toStdString(answer);
    json["topic"] = toStdString(topic);
    Json linkArray = Json::array();
    for (const QString &link : links)
        linkArray.push_back(toStdString(link));
    json["links"] = std::move(linkArray);
    if (!rated.isEmpty())
        json["rated"] = toStdString(rated);
    if (local)
        json["local"] = true;
    if (error)
        json["error"] = toStdString(*error);
    return json;
}

// The question, rating, `local` and `error` keep their values.
void AssistantTurn::take(const Json &reply) {
    takeAnswer(*this, JsonFields(reply, "AssistantAnswer"), "answer");
}
