/*
 * Feeds flatIceServers JSON lists of call servers and checks the list that comes back. Each usable
 * URL becomes an entry of its own, ranked STUN, then TURN, then TURN over TCP; relay-only drops
 * STUN, and the result is cut at eight entries. The order of these steps decides which servers
 * survive, so the last two tests run one list of twelve URLs with and without the relay flag.
 * Tests about order or selection compare just the URLs, through urlsOf.
 */
#include "calls/ice_servers.h"

#include <gtest/gtest.h>

namespace {

// Also checks the shape of the result: at throws when an entry has no "urls", and get throws when
// the value is still an array.
std::vector<std::string> urlsOf(const Json &servers) {
    std::vector<std::string> urls;
    for (const Json &server : servers)
        urls.push_back(server.at("urls").get<std::string>());
    return urls;
}

TEST(FlatIceServersTest, OneEntryPerUrlStunFirstThenTurnThenTurnOverTcp) {
    const Json servers = Json::parse(R"([{
        "urls": ["turn:turn.example:3478?transport=tcp", "stun:stun.example:3478", "turn:turn.example:3478"],
        "username": "u1", "credential": "c1", "credentialType": "password"}])");
    const Json flat = flatIceServers(servers);
    EXPECT_EQ(flat, Json::parse(R"([
        {"urls": "stun:stun.example:3478", "username": "u1", "credential": "c1", "credentialType": "password"},
        {"urls": "turn:turn.example:3478", "username": "u1", "credential": "c1", "credentialType": "password"},
        {"urls": "turn:turn.example:3478?transport=tcp", "username": "u1", "credential": "c1",
         "credentialType": "password"}])"));
    // Each entry keeps the member order that the service sent.
    EXPECT_EQ(flat[0].dump(),
              R"({"urls":"stun:stun.example:3478","username":"u1","credential":"c1","credentialType":"password"})");
}

TEST(FlatIceServersTest, RanksKeepTheServiceOrderAcrossEntries) {
    // The ranks in input order are 2, then 1 and 0, then 0 and 1, then 1, then 1. Equal ranks keep
    // their input order, so "turns:b.example" moves from first to last.
    const Json servers = Json::parse(R"([
        {"urls": "turns:b.example?transport=tcp"},
        {"urls": ["turn:a.example", "stuns:a.example"]},
        {"urls": ["stun:b.example", "turn:b.example"]},
        {"urls": "STUN:c.example"},
        {"urls": "turn:c.example?transport=TCP"}])");
    EXPECT_EQ(urlsOf(flatIceServers(servers)),
              (std::vector<std::string>{"stuns:a.example", "stun:b.example",
                                        // Comparisons are case-sensitive.
                                        "turn:a.example", "turn:b.example", "STUN:c.example",
                                        "turn:c.example?transport=TCP", "turns:b.example?transport=tcp"}));
}

TEST(FlatIceServersTest, UnusableUrlsAndEntriesYieldNothing) {
    // A bad element costs just itself: the fourth entry still yields its last URL. The nested
    // array and the object inside it are not unpacked.
    const Json servers = Json::parse(R"([
        {"username": "no urls"},
        {"urls": null},
        {"urls": ""},
        {"urls": ["", 7, null, {"url": "stun:x"}, ["stun:y"], "turn:kept.example"]},
        "stun:not-an-entry.example",
        {"urls": 3478}])");
    EXPECT_EQ(urlsOf(flatIceServers(servers)), std::vector<std::string>{"turn:kept.example"});
    // Input that is not an array, null included, gives an empty array and not null.
    EXPECT_EQ(flatIceServers(Json::object({{"urls", "stun:x"}})), Json::array());
    EXPECT_EQ(flatIceServers(Json()), Json::array());
}

// Nine STUN URLs and three TURN URLs: twelve usable entries.
Json longStunList() {
    Json stun = Json::array();
    for (int i = 1; i <= 9; ++i)
        stun.push_back("stun:stun" + std::to_string(i) + ".example");
    Json turn = Json::object();
    turn["urls"] = Json::array({"turn:t1.example", "turn:t2.example", "turns:t3.example?transport=tcp"});
    turn["username"] = "u";
    turn["credential"] = "c";
    return Json::array({Json::object({{"urls", stun}}), turn});
}

TEST(FlatIceServersTest, CutsToEightEntriesSoALongStunListPushesTurnOut) {
    // The nine STUN URLs rank ahead of the three TURN URLs, so the cut drops the ninth STUN URL
    // and all the TURN ones.
    const auto urls = urlsOf(flatIceServers(longStunList()));
    ASSERT_EQ(urls.size(), 8u);
    for (const std::string &url : urls)
        EXPECT_TRUE(url.starts_with("stun:")) << url;
}

TEST(FlatIceServersTest, RelayOnlyDropsStunBeforeTheCutAndKeepsEveryTurnServer) {
    // Twelve URLs less nine STUN leaves three, under the limit. Cutting first would keep eight
    // STUN URLs, and the filter would then leave nothing.
    const Json flat = flatIceServers(longStunList(), /*relayOnly=*/true);
    EXPECT_EQ(urlsOf(flat), (std::vector<std::string>{"turn:t1.example", "turn:t2.example",
                                                      "turns:t3.example?transport=tcp"}));
    EXPECT_EQ(flat[0]["username"], "u");

    // Relay-only with more than eight TURN URLs still cuts at eight.
    Json turn = Json::array();
    for (int i = 1; i <= 10; ++i)
        turn.push_back("turn:turn" + std::to_string(i) + ".example");
    EXPECT_EQ(flatIceServers(Json::array({Json::object({{"urls", turn}})}), true).size(), 8u);
}

}  // namespace
