#pragma once

#include <QtGlobal>

// The messages whose whole long text the reader asked to see. Kept for the run of the application, across
// scrolling and reopened conversations; never stored.
namespace expanded_messages {

bool contains(qint64 messageId);
// Expands a collapsed message and collapses an expanded one.
void toggle(qint64 messageId);

}  // namespace expanded_messages
