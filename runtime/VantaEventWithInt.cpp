/*
 * Raises the event with one value for scene and run-time listeners.
 */
#include "runtime/VantaEventWithInt.h"

void VantaEventWithInt::Invoke(int value) const {
    InvokePersistentCalls(persistentCalls, value);
    runtime_.Raise(value);
}
