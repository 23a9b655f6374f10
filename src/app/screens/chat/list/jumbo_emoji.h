#pragma once

#include <QString>

// How many emoji a text holds when it is nothing but one to three emoji
// (white space between them aside); 0 otherwise. Such texts are shown large,
// without a bubble.
int jumboEmojiCount(const QString &text);
