#pragma once

// Long finishing work (transcribing a capture's narration) asks this between
// blocks: once an end that cannot wait is close (a signal, a logout, a lost X
// server), it stops where it is and keeps what it has, so that the stages
// after it and the end itself still fit the time left. Process-wide.
namespace FinishingYield {

void request();
// The end did not come (a checkpoint without a logout): work runs whole again.
void withdraw();
bool requested();

} // namespace FinishingYield
