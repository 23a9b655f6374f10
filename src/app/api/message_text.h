#pragma once

#include "api/message.h"

class JsonText;

// A message's JSON record written straight as text: the same bytes as
// dumpJson(message.toJson()), without the tree (saving a conversation
// writes hundreds of thousands of them).
void writeMessage(JsonText &out, const Message &message);
