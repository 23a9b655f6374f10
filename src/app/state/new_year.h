#pragma once

class QDateTime;

// 31 December or 1 January (local date).
bool isNewYear(const QDateTime &localNow);
