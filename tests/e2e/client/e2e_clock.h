#pragma once

class Clock;

// The end-to-end client's clock: the system's, moved to another day when the
// suite names one in VELMORA_E2E_TODAY (yyyy-MM-dd), the time of day and
// every timer left as they are.
Clock &e2eClock();
