#include "state/assistant_turn.h"

#include "api/json_read.h"

namespace {
QString textOr(const Json &object, const char *key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? toQString(found->get<std::string>()) : QString();
}

QStringList linkList(const Json &object) {
    QStringList links;
    const auto found = object.find("links");
    if (found == object.end() || !found->is_array())
        return links;
    for (const Json &link : *found)
        links << (link.is_string() ? toQString(link.get<std::string>()) : toQString(link.dump()));
    return links;
}
}  // namespace

AssistantTurn AssistantTurn::fromJson(const Json &json) {
    const JsonFields fields(json, "AssistantTurn");
    AssistantTurn turn;
    turn.question = textOr(json, "q");
    turn.answer = textOr(json, "a");
    turn.topic = textOr(json, "topic");
    turn.links = linkList(json);
    turn.rated = textOr(json, "rated");
    turn.local = json.value("local", false) == true;
    if (const auto error = json.find("error"); error != json.end() && error->is_string())
        turn.error = toQString(error->get<std::string>());
    if (!turn.error && turn.topic.isEmpty())
        turn.error = QStringLiteral("assistant_unavailable");
    return turn;
}

Json AssistantTurn::toJson() const {
    Json json = Json::object();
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

void AssistantTurn::take(const Json &reply) {
    answer = textOr(reply, "answer");
    topic = textOr(reply, "topic");
    links = linkList(reply);
}
