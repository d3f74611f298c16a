/*
 * Matches a returning adapter to a lost one by serial number, by-id link or socket.
 */
#include "serial/AdapterIdentity.h"

bool SameAdapter(const AdapterIdentity& lost, const AdapterIdentity& candidate) {
    if (!lost.serialNumber.isEmpty()) {
        if (candidate.serialNumber != lost.serialNumber)
            return false;
        if (!lost.byId.isEmpty() || !candidate.byId.isEmpty())
            return candidate.byId == lost.byId;
        return true;
    }
    // An empty by-path never matches, so a lost empty identity matches nothing.
    return !lost.byPath.isEmpty() && candidate.byPath == lost.byPath &&
           candidate.serialNumber.isEmpty();
}
