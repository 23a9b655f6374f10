#pragma once

#include "screens/chat/chat_facts.h"

#include <QWidget>

class AppState;

// The strips between the header and the list: the disappearing-messages
// banner and one strip per member whose keys changed unacknowledged.
QWidget *chatBanners(AppState &state, const ChatFacts &chat);
// What the banners show; a change of it builds them again.
QString chatBannersSignature(AppState &state, const ChatFacts &chat);

// The bar under the list in place of the composer (none for the composer itself).
QWidget *chatBottomBar(AppState &state, const ChatFacts &chat, ChatBottom bottom);
QString chatBottomSignature(AppState &state, const ChatFacts &chat, ChatBottom bottom);
