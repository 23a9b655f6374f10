#pragma once

// The rounds of the secret code's verifier in the tests that set codes: a
// verifier at the standard count costs about 140 ms of processor under the
// sanitizers, and a screen's test sets one for every language and look. The
// count is part of the verifier, so every check still runs the comparison it
// would run for any other count.
inline constexpr int testLockCodeRounds = 1000;
