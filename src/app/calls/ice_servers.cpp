/*
 * Sorts the URLs of all entries into one bucket per rank, then empties the buckets in rank order
 * until the result is full. Within a rank the service's order stays.
 */
#include "calls/ice_servers.h"
#include "api/json.h"

#include <array>
#include <string_view>

namespace {

constexpr std::size_t maxServers = 8;

enum Rank { stunRank, turnRank, turnTcpRank, rankCount };

// The prefix test comes first and takes "stuns:" as well. Whatever does not begin with "stun"
// counts as TURN, and only its ending then decides between the two TURN ranks.
Rank rankOf(std::string_view url) {
    if (url.starts_with("stun"))
        return stunRank;
    if (url.ends_with("transport=tcp"))
        return turnTcpRank;
    return turnRank;
}

}  // namespace

Json flatIceServers(const Json &servers, bool relayOnly) {
    std::array<Json, rankCount> ranked;
    ranked.fill(Json::array());
    if (servers.is_array()) {
        for (const Json &entry : servers) {
            if (!entry.is_object())
                continue;
            const auto urls = entry.find("urls");
            if (urls == entry.end())
                continue;
            // A lone text is wrapped in an array, so that both forms run through the same loop.
            const Json urlList = urls->is_array() ? *urls : Json::array({*urls});
            for (const Json &url : urlList) {
                if (!url.is_string() || url.get_ref<const std::string &>().empty())
                    continue;
                const Rank rank = rankOf(url.get_ref<const std::string &>());
                if (relayOnly && rank == stunRank)
                    continue;
                Json flat = entry;
                flat["urls"] = url;
                ranked[rank].push_back(std::move(flat));
            }
        }
    }
    Json result = Json::array();
    for (Json &group : ranked) {
        for (Json &entry : group) {
            // The cut falls on the last ranks: 6 STUN and 4 TURN URLs leave 6 and 2.
            if (result.size() == maxServers)
                return result;
            result.push_back(std::move(entry));
        }
    }
    return result;
}
