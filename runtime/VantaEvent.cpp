/*
 * Raises the event; scene calls get 0, as it has no argument.
 */
#include "runtime/VantaEvent.h"

void VantaEvent::Invoke() const {
    InvokePersistentCalls(persistentCalls, 0);
    runtime_.Raise();
}
