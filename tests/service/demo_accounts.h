#pragma once

#include <QString>

#include <vector>

class LoopbackService;

struct DemoAccount {
    QString email;
    QString password;
};

// Two accounts a person can sign in with at once, in two windows: made as a
// sign-up leaves an account, contacts of each other, with a direct
// conversation between them. Accounts kept from an earlier run are reused;
// each start gives them new random passwords, which only the console shows.
std::vector<DemoAccount> prepareDemoAccounts(LoopbackService &service);
